// Playing the engine: the player's side, the engine's replies on its
// clock (or by time per move or skill level), and the game's end: mate,
// draws, time, resignation, an accepted draw offer.
import { $, fillSelect, range } from './dom.js';
import { clockOff, clockOn, goCommand, parseControl, pressClock, startClock, stopClock, TIME_CONTROLS } from './clock.js';
import { engine, engineReady } from './engine_session.js';
import { game, newGame, outcomeAt, playMove, uciMovesTo } from './game.js';
import { setOrientation } from './board_view.js';
import { showMessage } from './messages.js';
import { bindSettings, settings, showSetting } from './settings.js';
import { UCI_MOVE, uciMove, whiteScore } from './uci.js';

// The engine accepts a draw offer when its last search found it at least
// half a pawn worse off (DRAW_LOSING_CP) or mated, or when from move
// DRAW_EVEN_MOVE on the game is level within DRAW_EVEN_CP.
const DRAW_LOSING_CP = -50;
const DRAW_EVEN_CP = 20;
const DRAW_EVEN_MOVE = 30;

const play = {
  active: false,
  side: 'w',
  thinking: false,
  token: 0,
  over: '', // the game's end, once it has ended
  head: null, // the node the game being played has reached
  engineScore: null, // the engine's last score, from its own side
  beforeStart: () => {},
  changed: () => {},
};

export const playing = () => play.active;
export const playerSide = () => play.side;
export const engineThinking = () => play.thinking;
export const playOver = () => play.over;
// Whether the board shows where the game being played stands (the player
// may step back to look, but plays on from there only).
export const atPlayHead = () => game.current === play.head;

function setStatus(text) {
  $('play-status').textContent = text;
}

function showButtons() {
  $('btn-play').textContent = play.active ? 'Stop playing' : 'Play';
  $('btn-play').setAttribute('aria-pressed', String(play.active));
  document.body.classList.toggle('playing', play.active);
  const live = play.active && !play.over;
  for (const id of ['btn-resign', 'btn-draw']) $(id).disabled = !live;
  $('btn-rematch').disabled = !(play.active && play.over);
}

function endGame(text) {
  play.over = text;
  play.thinking = false;
  play.token++;
  stopClock();
  engine().stop();
  setStatus(text);
  showButtons();
  play.changed();
}

function flagged(side) {
  const other = side === 'w' ? 'b' : 'w';
  // A side with no mating material cannot win on time.
  const pieces = game.current.fen.split(' ')[0].replace(/[\d/]/g, '');
  const own = [...pieces].filter((c) => (other === 'w' ? c === c.toUpperCase() : c === c.toLowerCase())).map((c) => c.toLowerCase());
  const bare = own.every((c) => c === 'k') || (own.length === 2 && own.some((c) => c === 'b' || c === 'n'));
  const name = side === 'w' ? 'White' : 'Black';
  endGame(bare ? `${name} ran out of time, but the opponent cannot mate: draw` : `${name} lost on time (${side === 'w' ? '0-1' : '1-0'})`);
}

function chosenControl() {
  const choice = $('play-clock').value;
  if (choice === 'none') return null;
  if (choice === 'custom') return parseControl(`${$('clock-minutes').value}+${$('clock-increment').value}`);
  return parseControl(choice);
}

export function startPlay(from = 'here') {
  if (!engineReady()) {
    showMessage('The engine is not ready yet.', 'warning');
    return;
  }
  play.beforeStart();
  const control = chosenControl();
  if ($('play-clock').value === 'custom' && !control) {
    showMessage('The custom clock needs minutes above 0 (up to 600) and an increment of 0 to 600 seconds.');
    return;
  }
  play.active = true;
  play.over = '';
  play.engineScore = null;
  play.side = $('play-side').value;
  setOrientation(play.side === 'w' ? 'white' : 'black');
  if (from === 'start') newGame(undefined, {}, 'quiet');
  play.head = game.current;
  if (control) startClock(control, flagged);
  else clockOff();
  const skill = engine().option('Skill Level');
  if (skill) engine().setOption('Skill Level', $('play-mode').value === 'skill' ? $('play-skill').value : skill.max ?? 20);
  engine().setOption('MultiPV', 1);
  showButtons();
  play.changed();
}

export function stopPlay() {
  play.active = false;
  play.thinking = false;
  play.token++;
  clockOff();
  engine().stop();
  setStatus('');
  showButtons();
  const skill = engine().option('Skill Level');
  if (skill) engine().setOption('Skill Level', skill.max ?? 20);
  engine().setOption('MultiPV', Number($('multipv').value) || 1);
  play.changed();
}

async function engineMove(turn) {
  const token = ++play.token;
  play.thinking = true;
  setStatus('The engine is thinking\u2026');
  const ms = $('play-mode').value === 'skill' ? 1000 : Math.round(Number($('play-time').value) * 1000);
  const go = clockOn() ? goCommand() : `go movetime ${ms}`;
  const onInfo = (info) => {
    if (info.score && (info.multipv || 1) === 1) play.engineScore = whiteScore(info.score, turn);
  };
  const best = await engine().search({ fen: game.startFen, moves: uciMovesTo(), go, onInfo });
  if (token !== play.token || !play.active) return;
  play.thinking = false;
  if (!best || !UCI_MOVE.test(best)) {
    setStatus('The engine has no move.');
    play.changed();
    return;
  }
  playMove(uciMove(best));
}

// After every change of the position while playing: the game's end, the
// clock, and the engine's move when it is its turn.
export function playTurn() {
  if (!play.active || play.over) return;
  if (game.current.parent === play.head) play.head = game.current;
  if (!atPlayHead()) {
    setStatus('An earlier position: the game goes on from its last move.');
    return;
  }
  const outcome = outcomeAt();
  if (outcome.over) {
    endGame(outcome.text);
    return;
  }
  const turn = outcome.chess.turn();
  pressClock(turn);
  if (turn === play.side) {
    setStatus('Your move');
    return;
  }
  if (engineReady() && !play.thinking) engineMove(turn);
}

function offerDraw() {
  const score = play.engineScore;
  // White's score as centipawns (a mate as far beyond any), then the engine's.
  const white = !score ? null : 'cp' in score ? score.cp : score.mate > 0 || score.mated === 'b' ? 100000 : -100000;
  const own = white === null ? null : play.side === 'w' ? -white : white;
  const moveNumber = Number(game.current.fen.split(' ')[5]);
  if (own !== null && (own <= DRAW_LOSING_CP || (Math.abs(own) <= DRAW_EVEN_CP && moveNumber >= DRAW_EVEN_MOVE))) {
    endGame('Draw agreed (1/2-1/2)');
  } else {
    showMessage('The engine declines the draw.', 'info');
  }
}

function resign() {
  endGame(play.side === 'w' ? 'White resigned (0-1)' : 'Black resigned (1-0)');
}

function rematch() {
  $('play-side').value = play.side === 'w' ? 'b' : 'w';
  startPlay('start');
}

// Takes back to the player's own last move; false if there is none.
export function takeBackInPlay() {
  play.token++;
  play.thinking = false;
  engine().stop();
  let node = game.current;
  const turnAt = (n) => n.fen.split(' ')[1];
  do node = node.parent; while (node && node.parent && turnAt(node) !== play.side);
  if (!node || turnAt(node) !== play.side) return null;
  play.over = '';
  play.head = node;
  showButtons();
  return node;
}

// The engine was lost mid-move: its next one comes from the new engine.
export function engineLost() {
  play.thinking = false;
  play.token++;
}

export function wirePlay({ beforeStart, changed }) {
  play.beforeStart = beforeStart;
  play.changed = changed;
  fillSelect($('play-time'), [0.5, 1, 2, 3, 5, 10, 20], settings.playTime);
  fillSelect($('play-skill'), range(0, 20), settings.playSkill);
  fillSelect($('play-clock'), ['none', ...TIME_CONTROLS, 'custom'], settings.clock,
    (v) => (v === 'none' ? 'no clock' : v === 'custom' ? 'custom\u2026' : v));
  const showClockChoice = () => ($('clock-custom').hidden = $('play-clock').value !== 'custom');
  showClockChoice();
  showSetting('sound', 'sound');
  bindSettings([
    { id: 'play-time', key: 'playTime' },
    { id: 'play-skill', key: 'playSkill', apply: (v) => {
      if (play.active && engine().option('Skill Level') && $('play-mode').value === 'skill') engine().setOption('Skill Level', v);
    } },
    { id: 'play-clock', key: 'clock', kind: 'text', apply: showClockChoice },
    { id: 'sound', key: 'sound', kind: 'check' },
  ]);
  $('play-mode').addEventListener('change', () => {
    const skill = $('play-mode').value === 'skill';
    $('play-time-label').hidden = skill;
    $('play-skill-label').hidden = !skill;
  });
  $('btn-play').addEventListener('click', () => (play.active ? stopPlay() : startPlay()));
  $('btn-resign').addEventListener('click', resign);
  $('btn-draw').addEventListener('click', offerDraw);
  $('btn-rematch').addEventListener('click', rematch);
  showButtons();
}
