// The engine's analysis of the node shown: its lines, their arrows on the
// board, the search's numbers and the evaluation bar.
import { Chess } from 'chess.js';
import { $, el, onNextFrame } from './dom.js';
import { engine, engineReady } from './engine_session.js';
import { setArrows } from './board_view.js';
import { showEval, terminalScore } from './eval_bar.js';
import { game, outcomeAt, uciMovesTo } from './game.js';
import { showMessage } from './messages.js';
import { formatCount, formatNps, formatScore, uciMove, whiteScore } from './uci.js';

// The best line's arrow is bold and strong; the others thinner, each in
// its line's colour (the same as the swatch beside the line).
const ARROWS = [
  { brush: 'blue', lineWidth: 15 },
  { brush: 'green', lineWidth: 8 },
  { brush: 'yellow', lineWidth: 7 },
  { brush: 'purple', lineWidth: 6 },
  { brush: 'paleGrey', lineWidth: 5 },
];
const STATS_EVERY_MS = 250;

const state = {
  analysing: false,
  lines: [], // lines[multipv - 1]: the latest info of that line
  last: null, // the latest info with numbers, for the stats
  startedAt: 0,
  ticker: null,
  busy: () => false, // whether the engine is taken (the game analysis)
  beforeStart: () => {}, // what ends when analysis starts (play)
};

export const isAnalysing = () => state.analysing;

// The lines of the position on the board, numbered as they are shown.
export function shownLines() {
  return state.lines.filter((l) => l && l.rootFen === game.current.fen);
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

function lineItem(line, i) {
  const bound = line.bound === 'lowerbound' ? '\u2191' : line.bound === 'upperbound' ? '\u2193' : '';
  const moves = el('span', { class: 'pv-moves' });
  line.san.forEach((m, k) => {
    if (m.number) moves.append(m.number + ' ');
    moves.append(el('span', { class: 'pv-move', dataset: { index: k } }, m.san), ' ');
  });
  return el('li', { class: `pv-line line-${i + 1}`, dataset: { multipv: i + 1 } },
    el('span', { class: 'pv-swatch', 'aria-hidden': 'true' }),
    el('span', { class: 'pv-score' }, formatScore(line.white) + bound),
    el('span', { class: 'pv-depth' }, `d${line.depth}`),
    moves);
}

function statsText(best) {
  const last = state.last || {};
  const parts = [`depth ${(last.depth > best.depth ? last.depth : best.depth)}${best.seldepth ? '/' + best.seldepth : ''}`];
  if (last.nps !== undefined) parts.push(formatNps(last.nps));
  if (last.nodes !== undefined) parts.push(`${formatCount(last.nodes)} nodes`);
  if (last.hashfull !== undefined) parts.push(`hash ${(last.hashfull / 10).toFixed(1)} %`);
  if (state.ticker) parts.push(`${((performance.now() - state.startedAt) / 1000).toFixed(1)} s`);
  return parts.join(' \u00b7 ');
}

function renderStats() {
  const stats = $('search-stats');
  const best = shownLines()[0];
  const outcome = state.analysing ? outcomeAt() : null;
  if (outcome && outcome.over) {
    stats.textContent = `Game over: ${outcome.text}`;
    delete stats.dataset.depth;
  } else if (best) {
    stats.textContent = statsText(best);
    stats.dataset.depth = String(best.depth);
  } else {
    stats.textContent = state.analysing && engineReady() ? 'searching\u2026' : '';
    delete stats.dataset.depth;
  }
}

export function renderLines() {
  const shown = shownLines();
  $('pv-lines').replaceChildren(...shown.map(lineItem));
  renderStats();
  if (shown[0]) showEval(shown[0].white);
  setArrows(shown.filter((l) => l.san[0]).map((l, i) => ({
    orig: l.san[0].lan.slice(0, 2), dest: l.san[0].lan.slice(2, 4), brush: ARROWS[i].brush, modifiers: { lineWidth: ARROWS[i].lineWidth },
  })));
}

const scheduleLines = onNextFrame(renderLines);

function onInfo(info, rootFen, sideToMove) {
  if (info.string !== undefined) return;
  if (info.nodes !== undefined || info.depth !== undefined) state.last = { ...state.last, ...info };
  if (!info.pv || !info.score || info.depth === undefined) return;
  const index = (info.multipv || 1) - 1;
  if (index >= 5) return;
  info.white = whiteScore(info.score, sideToMove);
  info.san = pvToSan(rootFen, info.pv);
  info.rootFen = rootFen;
  state.lines[index] = info;
  scheduleLines();
}

function stopTicker() {
  clearInterval(state.ticker);
  state.ticker = null;
}

// The numbers go on changing while the search runs, however seldom the
// engine writes a line.
function startTicker() {
  stopTicker();
  state.startedAt = performance.now();
  state.ticker = setInterval(renderStats, STATS_EVERY_MS);
}

function refused(why) {
  stopTicker();
  state.lines = [];
  setAnalysing(false);
  showMessage(`The engine refused this position (${why}); it is not analysed.`);
}

export function analyse() {
  if (!engineReady() || !state.analysing || state.busy()) return;
  const node = game.current;
  state.lines = [];
  state.last = null;
  const outcome = outcomeAt(node);
  if (outcome.over) {
    stopTicker();
    engine().stop();
    renderLines();
    showEval(terminalScore(outcome));
    return;
  }
  startTicker();
  renderLines();
  const rootFen = node.fen;
  const sideToMove = outcome.chess.turn();
  engine().search({
    fen: game.startFen,
    moves: uciMovesTo(node),
    go: 'go infinite',
    onInfo: (info) => onInfo(info, rootFen, sideToMove),
    onRefused: refused,
  }).then(() => { if (game.current === node) stopTicker(); });
}

export function setAnalysing(on) {
  state.analysing = on;
  const button = $('btn-analyse');
  button.setAttribute('aria-pressed', String(on));
  button.textContent = on ? 'Stop' : 'Analyse';
  if (on) {
    state.beforeStart();
    analyse();
  } else {
    stopTicker();
    if (engine()) engine().stop();
    renderStats();
  }
}

export function restartAnalysis() {
  if (state.analysing && !state.busy()) analyse();
}

// The position shown changed: its lines are searched anew, or its stored
// evaluation shown.
export function analysisFollows() {
  state.lines = [];
  if (state.analysing) analyse();
  else {
    renderLines();
    if (game.current.eval) showEval(game.current.eval);
    else if (!game.current.parent) showEval(null);
  }
}

export function wireAnalysis({ busy, beforeStart, playLine }) {
  state.busy = busy;
  state.beforeStart = beforeStart;
  $('btn-analyse').addEventListener('click', () => setAnalysing(!state.analysing));
  $('pv-lines').addEventListener('click', (e) => {
    const li = e.target.closest('.pv-line');
    const line = li && shownLines()[Number(li.dataset.multipv) - 1];
    if (!line) return;
    const upTo = e.target.dataset.index !== undefined ? Number(e.target.dataset.index) : 0;
    playLine(line.san.slice(0, upTo + 1).map((m) => m.lan));
  });
}
