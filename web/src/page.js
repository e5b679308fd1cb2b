// The analysis page: the board, the game being looked at, the engine's
// lines, the evaluation bar and graph, and play against the engine.
import { Chess } from 'chess.js';
import { Chessground } from 'chessground';
import { Engine } from './engine.js';
import { EvalGraph } from './graph.js';
import { START_FEN, checkFen, makeLink, parseLink } from './position.js';
import { UCI_MOVE, formatNps, formatScore, uciMove, whiteScore, winningChances } from './uci.js';

const $ = (id) => document.getElementById(id);
const SETTINGS_KEY = 'tolmarin-page-settings';

// --- The game: a start position, a line of moves and the ply shown -------

const game = {
  startFen: START_FEN,
  moves: [], // chess.js Move objects, each with .before, .after, .san, .lan
  headers: {},
  ply: 0,
  evals: [], // evals[ply]: White's score after that move, from the game analysis
};

function fenAt(ply) {
  return ply === 0 ? game.startFen : game.moves[ply - 1].after;
}

function currentFen() {
  return fenAt(game.ply);
}

function uciMoves(upTo) {
  return game.moves.slice(0, upTo).map((m) => m.lan);
}

function chessAt(ply) {
  return new Chess(fenAt(ply));
}

// --- Messages ---------------------------------------------------------------

let messageTimer = null;

function showMessage(text, kind = 'error') {
  $('message-text').textContent = text;
  const box = $('message');
  box.className = `message ${kind}`;
  box.hidden = false;
  clearTimeout(messageTimer);
  if (kind !== 'error') messageTimer = setTimeout(() => (box.hidden = true), kind === 'info' ? 3000 : 10000);
}

function hideMessage() {
  $('message').hidden = true;
}

// --- Settings kept between visits ------------------------------------------

const settings = Object.assign(
  { multipv: 1, threads: 0, hash: 64, graphDepth: 12, playTime: 2, playSkill: 10 },
  (() => {
    try {
      return JSON.parse(localStorage.getItem(SETTINGS_KEY)) || {};
    } catch (e) {
      return {};
    }
  })(),
);

function saveSettings() {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch (e) {
    /* private windows may refuse storage; the defaults serve */
  }
}

function fillSelect(select, values, chosen, label = (v) => String(v)) {
  select.replaceChildren(
    ...values.map((v) => {
      const o = document.createElement('option');
      o.value = String(v);
      o.textContent = label(v);
      if (String(v) === String(chosen)) o.selected = true;
      return o;
    }),
  );
}

// --- The board --------------------------------------------------------------

const COLOR = { w: 'white', b: 'black' };
let orientation = 'white';
let pendingPromotion = null;

const board = Chessground($('board'), {
  fen: START_FEN,
  orientation,
  coordinates: true,
  animation: { enabled: true, duration: 150 },
  highlight: { lastMove: true, check: true },
  movable: { free: false, color: 'white', showDests: true, events: { after: onBoardMove } },
  draggable: { enabled: true, showGhost: true },
  selectable: { enabled: true },
  premovable: { enabled: false },
  drawable: { enabled: true, visible: true },
});

function legalDests(chess) {
  const dests = new Map();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    dests.get(m.from).push(m.to);
  }
  return dests;
}

function movableColor(chess) {
  if (chess.isGameOver()) return undefined;
  if (play.active) return play.side === chess.turn() && !play.thinking ? COLOR[play.side] : undefined;
  return COLOR[chess.turn()];
}

function syncBoard() {
  const chess = chessAt(game.ply);
  // The bar's white part stays on White's side of the board.
  $('eval-bar').classList.toggle('flipped', orientation === 'black');
  const last = game.ply > 0 ? game.moves[game.ply - 1] : null;
  board.set({
    fen: chess.fen(),
    orientation,
    turnColor: COLOR[chess.turn()],
    lastMove: last ? [last.from, last.to] : undefined,
    check: chess.inCheck() ? COLOR[chess.turn()] : false,
    movable: { color: movableColor(chess), dests: legalDests(chess) },
  });
}

function onBoardMove(from, to) {
  const chess = chessAt(game.ply);
  const piece = chess.get(from);
  if (piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1')) {
    askPromotion(from, to, piece.color);
    return;
  }
  playMove({ from, to });
}

function askPromotion(from, to, color) {
  pendingPromotion = { from, to };
  const box = $('promotion');
  for (const p of box.querySelectorAll('piece')) {
    p.classList.remove('white', 'black');
    p.classList.add(COLOR[color]);
  }
  box.hidden = false;
  box.querySelector('button').focus();
}

function answerPromotion(piece) {
  const move = pendingPromotion;
  pendingPromotion = null;
  $('promotion').hidden = true;
  if (move && piece) playMove({ ...move, promotion: piece });
  else syncBoard();
}

// Plays a move at the ply shown. A move other than the next one of the
// line ends the line there; the same move just steps forward.
function playMove(spec) {
  const chess = chessAt(game.ply);
  let move;
  try {
    move = chess.move(spec);
  } catch (e) {
    move = null;
  }
  if (!move) {
    syncBoard();
    return false;
  }
  const next = game.moves[game.ply];
  if (!(next && next.lan === move.lan)) {
    game.moves.length = game.ply;
    game.evals.length = game.ply + 1;
    game.moves.push(move);
  }
  game.ply++;
  positionChanged();
  return true;
}

function goTo(ply) {
  ply = Math.max(0, Math.min(game.moves.length, ply));
  if (ply === game.ply) return;
  game.ply = ply;
  positionChanged();
}

function loadGame(startFen, moves, headers = {}) {
  game.startFen = startFen;
  game.moves = moves;
  game.headers = headers;
  game.evals = [];
  game.ply = moves.length;
  if (play.active) stopPlay();
  positionChanged();
}

// --- What changes with the position ----------------------------------------

function positionChanged() {
  syncBoard();
  renderMoves();
  renderResult();
  $('fen').value = currentFen();
  history.replaceState(null, '', makeLink(game.startFen, uciMoves(game.moves.length)) + (game.ply < game.moves.length ? `&ply=${game.ply}` : ''));
  lines = [];
  renderLines();
  board.setAutoShapes([]);
  drawGraph();
  if (play.active) playTurn();
  else if (analysing) analyse();
  else showStoredEval();
}

function renderMoves() {
  const list = $('move-list');
  const items = [];
  const startChess = new Chess(game.startFen);
  let number = startChess.moveNumber();
  let white = startChess.turn() === 'w';
  game.moves.forEach((move, i) => {
    if (white || i === 0) {
      const n = document.createElement('span');
      n.className = 'move-number';
      n.textContent = white ? `${number}.` : `${number}\u2026`;
      items.push(n);
      if (!white) {
        // Black's first move stays in Black's column.
        const gap = document.createElement('span');
        gap.className = 'move-gap';
        items.push(gap);
      }
    }
    const m = document.createElement('span');
    m.className = 'move';
    m.dataset.ply = String(i + 1);
    m.textContent = move.san;
    if (i + 1 === game.ply) m.classList.add('current');
    items.push(m);
    if (!white) number++;
    white = !white;
  });
  list.replaceChildren(...items);
  const current = list.querySelector('.move.current');
  if (current) current.scrollIntoView({ block: 'nearest' });
}

function renderResult() {
  const chess = chessAt(game.ply);
  let text = '';
  if (chess.isCheckmate()) text = chess.turn() === 'w' ? 'Checkmate: Black wins (0-1)' : 'Checkmate: White wins (1-0)';
  else if (chess.isStalemate()) text = 'Stalemate: draw';
  else if (chess.isInsufficientMaterial()) text = 'Draw: insufficient material';
  else if (chess.isDrawByFiftyMoves()) text = 'Draw by the fifty-move rule';
  $('game-result').textContent = text;
}

// --- The engine ---------------------------------------------------------------

let engine = null;
let restarts = 0;
const isolated = self.crossOriginIsolated === true;
let engineReady = false;
let analysing = false;
let lines = []; // lines[multipv - 1]: the latest info of that line
let lastStats = null;

const logLines = [];
function logLine(line, direction) {
  logLines.push((direction === 'in' ? '> ' : '') + line);
  if (logLines.length > 400) logLines.splice(0, logLines.length - 400);
  scheduleLog();
}

// What the engine says that the player should see.
function noticeLine(line) {
  if (line.startsWith('info string') && /fail|error|cannot|unable|invalid/i.test(line)) showMessage(line.slice(12), 'warning');
  else if (/^Failed to allocate/i.test(line)) {
    // The engine keeps the table it had, and so does the setting.
    showMessage(`${line} The engine keeps its ${hashInUse} MB table.`, 'warning');
    settings.hash = hashInUse;
    hashAsked = hashInUse;
    saveSettings();
    $('hash').value = String(hashInUse);
  }
}

function createEngine() {
  engine = new Engine('worker.js');
  engine.onLine(logLine);
  engine.onLine(noticeLine);
  engine.onCrash = onEngineCrash;
  hashInUse = hashAsked = 16;
}

// An engine that dies is started again with the same settings, a few times
// at most; whatever it was doing starts over.
function onEngineCrash(why) {
  engineReady = false;
  document.body.dataset.engine = 'crashed';
  if (graphRun) graphRun.cancelled = true;
  play.thinking = false;
  play.token++;
  engine.terminate();
  if (restarts >= 3) {
    $('engine-status').textContent = `The engine stopped (${why}). Reload the page to start it again.`;
    $('engine-status').classList.add('failed');
    return;
  }
  restarts++;
  showMessage(`The engine stopped (${why}); it is started again.`, 'warning');
  $('engine-status').textContent = 'Starting the engine again\u2026';
  createEngine();
  startEngine();
}

// Runs fn at the next frame, once however often it is asked for before then.
function onNextFrame(fn) {
  let scheduled = false;
  return () => {
    if (scheduled) return;
    scheduled = true;
    requestAnimationFrame(() => {
      scheduled = false;
      fn();
    });
  };
}

const scheduleLog = onNextFrame(() => {
  $('engine-log').textContent = logLines.join('\n');
});

function threadLimit() {
  const option = engine.option('Threads');
  if (!isolated || !option || !(option.max > 1)) return 1;
  return Math.max(1, Math.min(option.max, navigator.hardwareConcurrency || 1));
}

function setupEngineControls() {
  const multipv = engine.option('MultiPV');
  const maxLines = Math.min(5, multipv && multipv.max ? multipv.max : 1);
  fillSelect($('multipv'), range(1, maxLines), Math.min(settings.multipv, maxLines));

  const maxThreads = threadLimit();
  if (!(settings.threads >= 1)) settings.threads = Math.max(1, Math.min(maxThreads, Math.ceil(maxThreads / 2)));
  const threads = Math.min(settings.threads, maxThreads);
  fillSelect($('threads'), range(1, maxThreads), threads);
  $('threads').disabled = maxThreads === 1;
  const note = $('threads-note');
  if (maxThreads === 1) {
    note.hidden = false;
    note.textContent = isolated
      ? 'The engine runs one thread: this engine build has no threads.'
      : 'The engine runs one thread: this page is not cross-origin isolated, so the browser gives it no shared memory. Serve it with the isolation headers (make serve-web) for threads.';
  } else {
    note.hidden = true;
  }

  const hash = engine.option('Hash');
  const hashMax = hash && hash.max ? hash.max : 16;
  const sizes = [16, 32, 64, 128, 256, 512, 1024, 2048].filter((s) => s <= hashMax);
  const chosenHash = sizes.includes(settings.hash) ? settings.hash : sizes[Math.min(2, sizes.length - 1)];
  fillSelect($('hash'), sizes, chosenHash, (s) => (s >= 1024 ? `${s / 1024} GB` : `${s} MB`));

  engine.setOption('Threads', threads);
  setHash(chosenHash);
  engine.setOption('MultiPV', Math.min(settings.multipv, maxLines));
  engine.setOption('UCI_AnalysisMode', 'true');

  const skill = engine.option('Skill Level');
  if (skill) {
    fillSelect($('play-skill'), range(skill.min ?? 0, skill.max ?? 20), settings.playSkill);
  } else {
    $('play-mode').querySelector('option[value="skill"]').remove();
  }
}

// The size asked for last, and the one before it, which the engine keeps
// when it cannot have the new one.
let hashInUse = 16;
let hashAsked = 16;
function setHash(mb) {
  hashInUse = hashAsked;
  hashAsked = mb;
  engine.setOption('Hash', mb);
}

function range(a, b) {
  const out = [];
  for (let i = a; i <= b; i++) out.push(i);
  return out;
}

function engineStatusText() {
  const threads = Number($('threads').value) || 1;
  const mode = threadLimit() > 1 ? `threaded, ${threads} thread${threads > 1 ? 's' : ''}` : 'one thread';
  return `${engine.name || 'Tolmarin'} ready (${mode})`;
}

async function startEngine() {
  try {
    const readyAt = await engine.start();
    engineReady = true;
    document.body.dataset.readyMs = String(Math.round(readyAt));
    $('engine-name').textContent = engine.name || 'Tolmarin';
    setupEngineControls();
    await engine.ready();
    $('engine-status').textContent = engineStatusText();
    $('engine-status').title = `ready ${Math.round(readyAt)} ms after the page began to load`;
    document.body.dataset.engine = 'ready';
    if (play.active) playTurn();
    else if (analysing) analyse();
  } catch (e) {
    document.body.dataset.engine = 'failed';
    const why = location.protocol === 'file:'
      ? 'browsers start no workers for a page opened from a file; serve build/web (make serve-web)'
      : e.message;
    $('engine-status').textContent = `The engine could not start: ${why}`;
    $('engine-status').classList.add('failed');
  }
}

function setAnalysing(on) {
  analysing = on;
  const button = $('btn-analyse');
  button.setAttribute('aria-pressed', String(on));
  button.textContent = on ? 'Stop' : 'Analyse';
  if (on) {
    if (play.active) stopPlay();
    analyse();
  } else {
    engine.stop();
  }
}

function analyse() {
  if (!engineReady || !analysing || graphRun) return;
  const chess = chessAt(game.ply);
  lines = [];
  renderLines();
  if (chess.isGameOver()) {
    engine.stop();
    showEval(terminalScore(chess));
    return;
  }
  const fen = game.startFen;
  const moves = uciMoves(game.ply);
  const sideToMove = chess.turn();
  const rootFen = chess.fen();
  engine.search({
    fen,
    moves,
    go: 'go infinite',
    onInfo: (info) => onAnalysisInfo(info, rootFen, sideToMove),
  });
}

function onAnalysisInfo(info, rootFen, sideToMove) {
  if (info.string !== undefined || !info.pv || !info.score || info.depth === undefined) return;
  const index = (info.multipv || 1) - 1;
  if (index >= 5) return;
  info.white = whiteScore(info.score, sideToMove);
  info.san = pvToSan(rootFen, info.pv);
  info.rootFen = rootFen;
  lines[index] = info;
  lastStats = info;
  scheduleLines();
}

const scheduleLines = onNextFrame(() => renderLines());

// The lines of the position on the board, numbered as they are shown.
function shownLines() {
  return lines.filter((l) => l && l.rootFen === currentFen());
}

function pvToSan(fen, pv) {
  const chess = new Chess(fen);
  const firstNumber = chess.moveNumber();
  const out = [];
  for (const uci of pv.slice(0, 24)) {
    let move;
    try {
      move = chess.move(uciMove(uci));
    } catch (e) {
      break; // a line that stops being legal is shown up to there
    }
    out.push({ san: move.san, number: move.color === 'w' ? `${move.before.split(' ')[5]}.` : '', color: move.color, lan: move.lan });
  }
  if (out.length > 0 && out[0].color === 'b') out[0].number = `${firstNumber}\u2026`;
  return out;
}

function renderLines() {
  const list = $('pv-lines');
  const shown = shownLines();
  list.replaceChildren(
    ...shown.map((line, i) => {
      const li = document.createElement('li');
      li.className = 'pv-line';
      li.dataset.multipv = String(i + 1);
      const score = document.createElement('span');
      score.className = 'pv-score';
      score.textContent = formatScore(line.white) + (line.bound === 'lowerbound' ? '\u2191' : line.bound === 'upperbound' ? '\u2193' : '');
      const depth = document.createElement('span');
      depth.className = 'pv-depth';
      depth.textContent = `d${line.depth}`;
      const moves = document.createElement('span');
      moves.className = 'pv-moves';
      line.san.forEach((m, k) => {
        if (m.number) moves.append(m.number + ' ');
        const s = document.createElement('span');
        s.className = 'pv-move';
        s.dataset.index = String(k);
        s.textContent = m.san;
        moves.append(s, ' ');
      });
      li.append(score, depth, moves);
      return li;
    }),
  );
  const best = shown[0];
  const stats = $('search-stats');
  if (best) {
    const parts = [`depth ${best.depth}${best.seldepth ? '/' + best.seldepth : ''}`];
    if (lastStats && lastStats.nps !== undefined) parts.push(formatNps(lastStats.nps));
    if (lastStats && lastStats.nodes !== undefined) parts.push(`${formatCount(lastStats.nodes)} nodes`);
    if (lastStats && lastStats.hashfull !== undefined) parts.push(`hash ${(lastStats.hashfull / 10).toFixed(1)} %`);
    stats.textContent = parts.join(' \u00b7 ');
    stats.dataset.depth = String(best.depth);
    showEval(best.white);
    board.setAutoShapes(
      shown
        .filter((l) => l.san[0])
        .map((l, i) => ({ orig: l.san[0].lan.slice(0, 2), dest: l.san[0].lan.slice(2, 4), brush: i === 0 ? 'paleBlue' : 'paleGrey' })),
    );
  } else {
    stats.textContent = analysing && engineReady ? 'searching\u2026' : '';
    delete stats.dataset.depth;
  }
}

function formatCount(n) {
  if (n >= 1e9) return (n / 1e9).toFixed(1) + ' G';
  if (n >= 1e6) return (n / 1e6).toFixed(1) + ' M';
  if (n >= 1e3) return (n / 1e3).toFixed(0) + ' k';
  return String(n);
}

// A position where the game has ended needs no search.
function terminalScore(chess) {
  if (chess.isCheckmate()) return { mate: 0, mated: chess.turn() };
  return { cp: 0 };
}

function showEval(score) {
  const white = $('eval-bar-white');
  const chances = score ? winningChances(score) : 0;
  white.style.height = `${50 + 50 * chances}%`;
  $('eval-bar-text').textContent = score ? barText(score) : '';
  $('eval-bar').classList.toggle('white-ahead', chances >= 0);
}

// The bar is narrow: one decimal, or none past ten pawns.
function barText(score) {
  if ('mate' in score) return formatScore(score);
  const pawns = Math.abs(score.cp) / 100;
  return (score.cp < 0 ? '\u2212' : score.cp > 0 ? '+' : '') + (pawns >= 10 ? pawns.toFixed(0) : pawns.toFixed(1));
}

function showStoredEval() {
  const stored = game.evals[game.ply];
  if (stored) showEval(stored);
  else if (game.ply === 0) showEval(null);
}

// --- The evaluation graph over the game ------------------------------------

const graph = new EvalGraph($('graph'), (ply) => goTo(ply));
let graphRun = null;

function drawGraph() {
  graph.draw(game.moves.length, game.evals, game.ply);
}

async function analyseGame() {
  if (graphRun) {
    graphRun.cancelled = true;
    engine.stop();
    return;
  }
  if (!engineReady || game.moves.length === 0) {
    showMessage(game.moves.length === 0 ? 'There are no moves to analyse: import a PGN or play some moves.' : 'The engine is not ready yet.', 'warning');
    return;
  }
  if (play.active) stopPlay();
  const run = { cancelled: false };
  graphRun = run;
  const depth = Number($('graph-depth').value) || 12;
  const total = game.moves.length;
  const button = $('btn-game-analyse');
  button.textContent = 'Cancel';
  const progress = $('graph-progress');
  progress.hidden = false;
  progress.max = total;
  const multipv = Number($('multipv').value) || 1;
  if (multipv !== 1) engine.setOption('MultiPV', 1);
  engine.stop();
  const moves = game.moves.slice();
  const startFen = game.startFen;
  for (let ply = 1; ply <= total && !run.cancelled; ply++) {
    progress.value = ply - 1;
    $('graph-progress-text').textContent = `${ply - 1} / ${total}`;
    if (game.evals[ply] && game.evals[ply].depth >= depth) continue;
    const chess = new Chess(moves[ply - 1].after);
    let score;
    if (chess.isGameOver()) {
      score = terminalScore(chess);
    } else {
      let last = null;
      const best = await engine.search({
        fen: startFen,
        moves: moves.slice(0, ply).map((m) => m.lan),
        go: `go depth ${depth}`,
        onInfo: (info) => {
          if (info.score && (info.multipv || 1) === 1 && !info.bound) last = info;
        },
      });
      if (best === null || run.cancelled || !last) break;
      score = whiteScore(last.score, chess.turn());
    }
    if (game.moves[ply - 1] !== moves[ply - 1]) break; // the game changed meanwhile
    game.evals[ply] = { ...score, depth };
    drawGraph();
  }
  const done = game.moves.length === total && range(1, total).every((p) => game.evals[p]);
  progress.value = done ? total : progress.value;
  $('graph-progress-text').textContent = done ? `${total} / ${total}, depth ${depth}` : 'cancelled';
  setTimeout(() => {
    if (!graphRun) progress.hidden = true;
  }, 1500);
  button.textContent = 'Analyse game';
  graphRun = null;
  if (multipv !== 1) engine.setOption('MultiPV', multipv);
  drawGraph();
  showStoredEval();
  if (analysing) analyse();
}

// --- Play against the engine -----------------------------------------------

const play = { active: false, side: 'w', thinking: false, token: 0 };

function startPlay() {
  if (!engineReady) {
    showMessage('The engine is not ready yet.', 'warning');
    return;
  }
  if (analysing) setAnalysing(false);
  if (graphRun) {
    graphRun.cancelled = true;
    engine.stop();
  }
  play.active = true;
  play.side = $('play-side').value;
  orientation = COLOR[play.side];
  $('btn-play').textContent = 'Stop playing';
  $('btn-play').setAttribute('aria-pressed', 'true');
  document.body.classList.add('playing');
  game.moves.length = game.ply;
  game.evals.length = game.ply + 1;
  const skill = engine.option('Skill Level');
  if (skill) engine.setOption('Skill Level', $('play-mode').value === 'skill' ? $('play-skill').value : skill.max ?? 20);
  engine.setOption('MultiPV', 1);
  lines = [];
  renderLines();
  board.setAutoShapes([]);
  positionChanged();
}

function stopPlay() {
  play.active = false;
  play.thinking = false;
  play.token++;
  engine.stop();
  $('btn-play').textContent = 'Play';
  $('btn-play').setAttribute('aria-pressed', 'false');
  $('play-status').textContent = '';
  document.body.classList.remove('playing');
  const skill = engine.option('Skill Level');
  if (skill) engine.setOption('Skill Level', skill.max ?? 20);
  engine.setOption('MultiPV', Number($('multipv').value) || 1);
  syncBoard();
}

async function playTurn() {
  const chess = chessAt(game.ply);
  const status = $('play-status');
  if (chess.isGameOver()) {
    status.textContent = $('game-result').textContent || 'Game over';
    return;
  }
  if (chess.turn() === play.side) {
    status.textContent = 'Your move';
    return;
  }
  if (!engineReady) return;
  const token = ++play.token;
  play.thinking = true;
  syncBoard();
  status.textContent = 'The engine is thinking\u2026';
  const ms = $('play-mode').value === 'skill' ? 1000 : Math.round(Number($('play-time').value) * 1000);
  const best = await engine.search({ fen: game.startFen, moves: uciMoves(game.ply), go: `go movetime ${ms}` });
  if (token !== play.token || !play.active) return;
  play.thinking = false;
  if (!best || !UCI_MOVE.test(best)) {
    status.textContent = 'The engine has no move.';
    syncBoard();
    return;
  }
  playMove(uciMove(best));
}

// --- Loading positions and games -------------------------------------------

function loadFen(text) {
  const checked = checkFen(text);
  if (!checked.ok) {
    showMessage(checked.error);
    $('fen').value = currentFen();
    return false;
  }
  hideMessage();
  loadGame(checked.fen, []);
  return true;
}

// A link names a start position and moves; a bad one is reported and the
// board keeps what it had.
function loadLink() {
  const link = parseLink(location.hash);
  if (link === null) return false;
  if (!link.ok) {
    showMessage(link.error);
    return false;
  }
  const ply = /[#&]ply=(\d+)/.exec(location.hash);
  loadGame(link.fen, link.moves);
  if (ply) goTo(Number(ply[1]));
  return true;
}

// A file of many games is read up to its first game; that game alone is
// parsed, and no real game is longer than these.
const MAX_PGN_LENGTH = 16 << 20;
const MAX_GAME_LENGTH = 256 << 10;

function importPgn(text) {
  if (text.length > MAX_PGN_LENGTH) {
    showMessage('This PGN is too long (over 16 MB).');
    return;
  }
  if (text.trim() === '') {
    showMessage('Paste a PGN into the box first.', 'warning');
    return;
  }
  const { game: first, more } = firstGame(text);
  if (first.length > MAX_GAME_LENGTH) {
    showMessage('The first game of this PGN is too long (over 256 kB) to be a game.');
    return;
  }
  const chess = new Chess();
  try {
    chess.loadPgn(first);
  } catch (e) {
    showMessage(`This PGN cannot be read: ${e.message}`);
    return;
  }
  const headers = chess.getHeaders();
  const moves = chess.history({ verbose: true });
  const startFen = headers.FEN ? checkFen(headers.FEN) : { ok: true, fen: START_FEN };
  if (!startFen.ok) {
    showMessage(startFen.error);
    return;
  }
  if (more) showMessage('The PGN holds more than one game: the first is loaded.', 'info');
  else hideMessage();
  loadGame(moves.length > 0 ? moves[0].before : startFen.fen, moves, headers);
  goTo(0);
}

// A file of games: the first one, up to the tags of the next.
function firstGame(text) {
  const lines = text.split(/\r?\n/);
  let moves = false;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].trim();
    if (line.startsWith('[') && moves) return { game: lines.slice(0, i).join('\n'), more: true };
    if (line !== '' && !line.startsWith('[') && !line.startsWith('%')) moves = true;
  }
  return { game: text, more: false };
}

function exportPgn() {
  const chess = new Chess(game.startFen);
  for (const [k, v] of Object.entries(game.headers)) if (k !== 'FEN' && k !== 'SetUp') chess.setHeader(k, v);
  if (game.startFen !== START_FEN) {
    chess.setHeader('SetUp', '1');
    chess.setHeader('FEN', game.startFen);
  }
  for (const m of game.moves) chess.move(m.san);
  return chess.pgn({ maxWidth: 80 });
}

async function copyText(text, what) {
  try {
    await navigator.clipboard.writeText(text);
    showMessage(`${what} copied.`, 'info');
  } catch (e) {
    showMessage(`The browser refused the clipboard; the ${what.toLowerCase()} is in the field.`, 'warning');
  }
}

// --- Controls -----------------------------------------------------------------

function wire() {
  $('message-close').addEventListener('click', hideMessage);
  $('btn-start').addEventListener('click', () => goTo(0));
  $('btn-prev').addEventListener('click', () => goTo(game.ply - 1));
  $('btn-next').addEventListener('click', () => goTo(game.ply + 1));
  $('btn-end').addEventListener('click', () => goTo(game.moves.length));
  $('btn-flip').addEventListener('click', () => {
    orientation = orientation === 'white' ? 'black' : 'white';
    syncBoard();
  });
  $('btn-new').addEventListener('click', () => {
    hideMessage();
    loadGame(START_FEN, []);
  });
  $('btn-takeback').addEventListener('click', () => {
    if (game.ply === 0) return;
    let back = 1;
    if (play.active) {
      play.token++;
      play.thinking = false;
      engine.stop();
      // back to the player's own move
      const turnAfter = (ply) => new Chess(fenAt(ply)).turn();
      while (game.ply - back > 0 && turnAfter(game.ply - back) !== play.side) back++;
      if (turnAfter(game.ply - back) !== play.side) back = 0;
    }
    if (back === 0) return;
    game.moves.length = game.ply - back;
    game.evals.length = game.ply - back + 1;
    game.ply -= back;
    positionChanged();
  });
  $('btn-fen-load').addEventListener('click', () => loadFen($('fen').value));
  $('fen').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') loadFen($('fen').value);
  });
  $('fen').addEventListener('paste', () => setTimeout(() => {
    if ($('fen').value.trim() !== currentFen()) loadFen($('fen').value);
  }, 0));
  $('btn-fen-copy').addEventListener('click', () => {
    $('fen').select();
    copyText(currentFen(), 'FEN');
  });
  $('btn-link-copy').addEventListener('click', () => {
    // The address carries the game: its start, its moves and the move shown.
    copyText(location.href, 'Link');
  });
  $('btn-analyse').addEventListener('click', () => setAnalysing(!analysing));
  $('multipv').addEventListener('change', () => {
    settings.multipv = Number($('multipv').value);
    saveSettings();
    engine.setOption('MultiPV', settings.multipv);
    restartAnalysis();
  });
  $('threads').addEventListener('change', () => {
    settings.threads = Number($('threads').value);
    saveSettings();
    engine.setOption('Threads', settings.threads);
    $('engine-status').textContent = engineStatusText();
    restartAnalysis();
  });
  $('hash').addEventListener('change', () => {
    settings.hash = Number($('hash').value);
    saveSettings();
    setHash(settings.hash);
    restartAnalysis();
  });
  fillSelect($('graph-depth'), [8, 10, 12, 14, 16, 18, 20], settings.graphDepth);
  $('graph-depth').addEventListener('change', () => {
    settings.graphDepth = Number($('graph-depth').value);
    saveSettings();
  });
  $('btn-game-analyse').addEventListener('click', analyseGame);
  fillSelect($('play-time'), [0.5, 1, 2, 3, 5, 10, 20], settings.playTime);
  fillSelect($('play-skill'), range(0, 20), settings.playSkill);
  $('play-time').addEventListener('change', () => {
    settings.playTime = Number($('play-time').value);
    saveSettings();
  });
  $('play-skill').addEventListener('change', () => {
    settings.playSkill = Number($('play-skill').value);
    saveSettings();
    if (play.active && engine.option('Skill Level') && $('play-mode').value === 'skill') engine.setOption('Skill Level', settings.playSkill);
  });
  $('play-mode').addEventListener('change', () => {
    const skill = $('play-mode').value === 'skill';
    $('play-time-label').hidden = skill;
    $('play-skill-label').hidden = !skill;
  });
  $('btn-play').addEventListener('click', () => (play.active ? stopPlay() : startPlay()));
  $('btn-pgn-import').addEventListener('click', () => importPgn($('pgn').value));
  $('btn-pgn-export').addEventListener('click', () => {
    $('pgn').value = exportPgn();
    copyText($('pgn').value, 'PGN');
  });
  $('btn-pgn-download').addEventListener('click', () => {
    const blob = new Blob([exportPgn() + '\n'], { type: 'application/x-chess-pgn' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'game.pgn';
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });
  $('move-list').addEventListener('click', (e) => {
    const ply = e.target.dataset && e.target.dataset.ply;
    if (ply) goTo(Number(ply));
  });
  $('pv-lines').addEventListener('click', (e) => {
    const li = e.target.closest('.pv-line');
    if (!li || play.active) return;
    const line = shownLines()[Number(li.dataset.multipv) - 1];
    if (!line) return;
    const upTo = e.target.dataset.index !== undefined ? Number(e.target.dataset.index) : 0;
    // Playing a line's moves up to the one clicked; each move is checked again.
    for (const m of line.san.slice(0, upTo + 1)) {
      if (!playMove(uciMove(m.lan))) break;
    }
  });
  for (const button of $('promotion').querySelectorAll('button')) {
    button.addEventListener('click', () => answerPromotion(button.dataset.piece));
  }
  $('promotion').addEventListener('click', (e) => {
    if (e.target === $('promotion')) answerPromotion(null);
  });
  document.addEventListener('keydown', (e) => {
    if (e.target.matches('input, textarea, select')) return;
    if (e.target.matches('button') && (e.key === ' ' || e.key === 'Enter')) return; // the button's own
    if (pendingPromotion && e.key === 'Escape') answerPromotion(null);
    else if (e.key === 'ArrowLeft') goTo(game.ply - 1);
    else if (e.key === 'ArrowRight') goTo(game.ply + 1);
    else if (e.key === 'Home') goTo(0);
    else if (e.key === 'End') goTo(game.moves.length);
    else if (e.key === 'f') $('btn-flip').click();
    else if (e.key === ' ') {
      e.preventDefault();
      $('btn-analyse').click();
    } else return;
  });
  window.addEventListener('hashchange', loadLink);
  window.addEventListener('resize', drawGraph);
}

function restartAnalysis() {
  if (analysing && !graphRun) analyse();
}

wire();
if (!loadLink()) positionChanged();
createEngine();
startEngine();
