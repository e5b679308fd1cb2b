// "Analyse game": every position of the main line searched to a depth,
// its score drawn on the graph, each move marked by what it lost, a
// summary per side, and the engine's move where it preferred another.
import { Chess } from 'chess.js';
import { $, el, fillSelect } from './dom.js';
import { engine, engineReady } from './engine_session.js';
import { terminalScore } from './eval_bar.js';
import { EvalGraph } from './graph.js';
import { changed, childFor, game, goTo, mainLine, outcomeAt, uciMovesTo } from './game.js';
import { markOf, summarise } from './marks.js';
import { showMessage } from './messages.js';
import { bindSettings, settings } from './settings.js';
import { uciMove, whiteScore } from './uci.js';

const BEST_LINE_MOVES = 6;

const run = { current: null, beforeStart: () => {}, after: () => {} };
let graph = null;

export const gameAnalysisRunning = () => run.current !== null;

export function drawGraph() {
  const line = mainLine();
  graph.draw(line, line.indexOf(game.current) + 1);
}

export function graphCursor() {
  graph.moveCursor(mainLine().indexOf(game.current) + 1);
}

// One position: White's score and the engine's line, at depth.
async function searchNode(node, depth) {
  const outcome = outcomeAt(node);
  if (outcome.over) return { score: terminalScore(outcome), pv: [] };
  let last = null;
  const best = await engine().search({
    fen: game.startFen,
    moves: uciMovesTo(node),
    go: `go depth ${depth}`,
    onInfo: (info) => {
      if (info.score && (info.multipv || 1) === 1 && !info.bound) last = info;
    },
  });
  if (best === null || !last) return null;
  return { score: whiteScore(last.score, outcome.chess.turn()), pv: last.pv || [] };
}

// The engine's line as chess.js moves, from a node.
function lineMoves(fen, pv) {
  const chess = new Chess(fen);
  const moves = [];
  for (const uci of pv.slice(0, BEST_LINE_MOVES)) {
    try {
      moves.push(chess.move(uciMove(uci)));
    } catch (e) {
      break;
    }
  }
  return moves;
}

function markMoves(nodes) {
  for (const n of nodes) {
    if (!n.eval || !n.parent.eval) continue;
    const mover = n.parent.fen.split(' ')[1];
    n.mark = markOf(n.parent.eval, n.eval, mover);
    const best = n.parent.bestLine;
    n.best = best && best.length && best[0].lan !== n.move.lan ? { san: best[0].san, line: best } : null;
  }
}

function renderSummary(nodes) {
  const sides = summarise(nodes);
  const row = (side, name) => {
    const s = sides[side];
    return el('tr', {}, el('th', { scope: 'row' }, name),
      ...['inaccuracy', 'mistake', 'blunder'].map((k) => el('td', { class: `mark-${k}` }, String(s[k]))),
      el('td', {}, String(s.loss)));
  };
  const head = el('tr', {}, el('th', {}, ''), ...['Inaccuracies', 'Mistakes', 'Blunders', 'Average loss (cp)'].map((t) => el('th', { scope: 'col' }, t)));
  $('analysis-summary').replaceChildren(el('table', {}, el('thead', {}, head), el('tbody', {}, row('w', 'White'), row('b', 'Black'))));
}

function progressShown(done, total, text) {
  $('graph-progress').hidden = false;
  $('graph-progress').max = total;
  $('graph-progress').value = done;
  $('graph-progress-text').textContent = text;
}

async function analyseAll(job, nodes, depth) {
  const all = [game.root, ...nodes];
  for (let i = 0; i < all.length && !job.cancelled; i++) {
    progressShown(i, all.length - 1, `${Math.max(0, i - 1)} / ${nodes.length}`);
    const node = all[i];
    if (node.eval && node.evalDepth >= depth && node.bestLine) continue;
    const found = await searchNode(node, depth);
    if (!found || job.cancelled) break;
    node.eval = found.score;
    node.evalDepth = depth;
    node.bestLine = lineMoves(node.fen, found.pv);
    drawGraph();
  }
}

export async function analyseGame() {
  if (run.current) {
    run.current.cancelled = true;
    engine().stop();
    return;
  }
  const nodes = mainLine();
  if (!engineReady() || nodes.length === 0) {
    showMessage(nodes.length === 0 ? 'There are no moves to analyse: import a PGN or play some moves.' : 'The engine is not ready yet.', 'warning');
    return;
  }
  run.beforeStart();
  const job = { cancelled: false };
  run.current = job;
  const depth = Number($('graph-depth').value) || 12;
  $('btn-game-analyse').textContent = 'Cancel';
  const multipv = Number($('multipv').value) || 1;
  if (multipv !== 1) engine().setOption('MultiPV', 1);
  engine().stop();
  await analyseAll(job, nodes, depth);
  const done = nodes.every((n) => n.eval) && mainLine().length === nodes.length;
  progressShown(done ? nodes.length : 0, nodes.length, done ? `${nodes.length} / ${nodes.length}, depth ${depth}` : 'cancelled');
  setTimeout(() => {
    if (!run.current) $('graph-progress').hidden = true;
  }, 1500);
  $('btn-game-analyse').textContent = 'Analyse game';
  run.current = null;
  if (multipv !== 1) engine().setOption('MultiPV', multipv);
  if (done) {
    markMoves(nodes);
    renderSummary(nodes);
  }
  changed('tree');
  run.after();
}

// The engine's line at a marked move, added as a variation and shown.
export function playBestLine(node) {
  if (!node || !node.best) return;
  let at = node.parent;
  let first = null;
  for (const move of node.best.line) {
    at = childFor(at, move);
    first = first || at;
  }
  changed('tree');
  goTo(first);
}

export function cancelGameAnalysis() {
  if (run.current) {
    run.current.cancelled = true;
    engine().stop();
  }
}

export function wireGameAnalysis({ beforeStart, after }) {
  run.beforeStart = beforeStart;
  run.after = after;
  graph = new EvalGraph($('graph'), $('graph-info'), (ply) => goTo(mainLine()[ply - 1]));
  fillSelect($('graph-depth'), [8, 10, 12, 14, 16, 18, 20], settings.graphDepth);
  bindSettings([{ id: 'graph-depth', key: 'graphDepth' }]);
  $('btn-game-analyse').addEventListener('click', analyseGame);
  window.addEventListener('resize', drawGraph);
}
