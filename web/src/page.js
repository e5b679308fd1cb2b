// The analysis page: each room of it is a module that keeps its own state
// and wires its own controls; this one connects them and follows the game.
import { showAnnotation, wireAnnotation } from './annotate.js';
import { onPlayerMove, setMovable, showNode, wireBoard } from './board_view.js';
import { loadLink, wireControls } from './controls.js';
import { $ } from './dom.js';
import { onEngineCrash, onEngineReady, startEngine, wireEngineSettings } from './engine_session.js';
import { analyse, analysisFollows, isAnalysing, restartAnalysis, setAnalysing, wireAnalysis } from './analysis.js';
import { game, onGameChange, outcomeAt, playMove } from './game.js';
import { cancelGameAnalysis, drawGraph, gameAnalysisRunning, graphCursor, wireGameAnalysis } from './game_analysis.js';
import { highlightCurrent, renderMoveList, wireMoveList } from './move_list.js';
import { wireMessages } from './messages.js';
import { loadOpenings, showOpening } from './openings.js';
import { renderTags, wirePgn } from './pgn_panel.js';
import { atPlayHead, engineLost, engineThinking, playTurn, playerSide, playing, playOver, stopPlay, takeBackInPlay, wirePlay } from './play.js';
import { makeLink } from './position.js';
import { moveSound } from './sounds.js';
import { uciMove } from './uci.js';

const COLOR = { w: 'white', b: 'black' };
// Browsers refuse to change the address many times a second, so stepping
// writes it once the steps pause.
const ADDRESS_PAUSE_MS = 100;
const follow = { previous: null, addressTimer: null };

function movable(chess) {
  if (playing()) {
    const mine = !playOver() && atPlayHead() && playerSide() === chess.turn() && !engineThinking();
    return mine ? COLOR[playerSide()] : undefined;
  }
  return COLOR[chess.turn()];
}

function redrawBoard() {
  const outcome = outcomeAt();
  showNode(game.current, outcome.chess, outcome.over);
  $('game-result').textContent = outcome.text || (playOver() && playing() ? playOver() : '');
  return outcome;
}

// The address carries the game's main line and the move shown (in a
// variation: the move of the main line it leaves from), unless a link
// failed: then it keeps what was asked for, to be corrected.
function updateAddress() {
  const main = [];
  for (let n = game.root.children[0]; n; n = n.children[0]) main.push(n);
  let shown = game.current;
  while (shown.parent && !main.includes(shown)) shown = shown.parent;
  const ply = shown.ply < main.length ? `&ply=${shown.ply}` : '';
  history.replaceState(null, '', makeLink(game.startFen, main.map((n) => n.move.lan)) + ply);
}

function gameChanged(kind, cause) {
  const node = game.current;
  redrawBoard();
  if (kind === 'tree') {
    renderMoveList();
    renderTags();
    drawGraph();
  } else {
    highlightCurrent();
    graphCursor();
  }
  if (follow.previous && node.parent === follow.previous) moveSound(node.move);
  follow.previous = node;
  $('fen').value = node.fen;
  clearTimeout(follow.addressTimer);
  if (cause !== 'link-error') follow.addressTimer = setTimeout(updateAddress, ADDRESS_PAUSE_MS);
  showAnnotation();
  showOpening(node);
  analysisFollows();
  if (playing()) playTurn();
}

function wire() {
  wireMessages();
  wireBoard();
  setMovable(movable);
  onPlayerMove((spec) => {
    if (!spec || !playMove(spec)) redrawBoard();
  });
  // A typed move, when the board would take it.
  const playerMove = (spec) => movable(outcomeAt().chess) !== undefined && !outcomeAt().over && playMove(spec);
  wireMoveList();
  wireAnnotation();
  wirePgn();
  wireEngineSettings(restartAnalysis);
  wireAnalysis({
    busy: gameAnalysisRunning,
    beforeStart: () => { if (playing()) stopPlay(); },
    playLine: (lans) => {
      if (playing()) return;
      for (const lan of lans) if (!playMove(uciMove(lan))) break;
    },
  });
  wireGameAnalysis({
    beforeStart: () => { if (playing()) stopPlay(); },
    after: () => { if (isAnalysing()) analyse(); },
  });
  wirePlay({
    beforeStart: () => {
      if (isAnalysing()) setAnalysing(false);
      cancelGameAnalysis();
    },
    changed: () => gameChanged('move', 'play'),
  });
  // An address the player changed is theirs: no pending write replaces it.
  window.addEventListener('hashchange', () => clearTimeout(follow.addressTimer));
  wireControls({ playing, takeBackInPlay, stopPlay, playerMove, redraw: redrawBoard });
  onGameChange(gameChanged);
  onEngineReady(() => {
    if (playing()) playTurn();
    else if (isAnalysing()) analyse();
  });
  onEngineCrash(() => {
    cancelGameAnalysis();
    engineLost();
  });
}

wire();
const linked = loadLink();
if (linked !== true) gameChanged('tree', linked === 'failed' ? 'link-error' : '');
loadOpenings(() => game.current);
startEngine();
