// The board on the page: chessground showing the node shown, the moves it
// allows, the promotion choice, and the engine's and the player's arrows.
import { Chessground } from 'chessground';
import { $ } from './dom.js';
import { START_FEN } from './position.js';

const COLOR = { w: 'white', b: 'black' };

const view = {
  orientation: 'white',
  pendingPromotion: null,
  onMove: () => {}, // onMove({from, to, promotion}) for a move the player made
  movable: (chess) => COLOR[chess.turn()], // who may move, or undefined
};

function afterMove(from, to) {
  view.afterMove(from, to);
}

const board = Chessground($('board'), {
  fen: START_FEN,
  orientation: view.orientation,
  coordinates: true,
  animation: { enabled: true, duration: 150 },
  highlight: { lastMove: true, check: true },
  movable: { free: false, color: 'white', showDests: true, events: { after: afterMove } },
  draggable: { enabled: true, showGhost: true },
  selectable: { enabled: true },
  premovable: { enabled: false },
  // The player's own arrows and circles: right-drag, as on other boards.
  drawable: { enabled: true, visible: true, defaultSnapToValidMove: true, eraseOnClick: true },
});

function legalDests(chess) {
  const dests = new Map();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    dests.get(m.from).push(m.to);
  }
  return dests;
}

// node: the game's node to show; over: whether the game has ended there.
export function showNode(node, chess, over) {
  // The bar's white part stays on White's side of the board.
  $('eval-bar').classList.toggle('flipped', view.orientation === 'black');
  const last = node.move;
  board.set({
    fen: node.fen,
    orientation: view.orientation,
    turnColor: COLOR[chess.turn()],
    lastMove: last ? [last.from, last.to] : undefined,
    check: chess.inCheck() ? COLOR[chess.turn()] : false,
    movable: { color: over ? undefined : view.movable(chess), dests: legalDests(chess) },
  });
  board.setShapes([]);
}

export function setArrows(shapes) {
  board.setAutoShapes(shapes);
}

export function setOrientation(color) {
  view.orientation = color;
}

export const orientation = () => view.orientation;

export function flip() {
  view.orientation = view.orientation === 'white' ? 'black' : 'white';
}

export function onPlayerMove(fn) {
  view.onMove = fn;
}

export function setMovable(fn) {
  view.movable = fn;
}

view.afterMove = (from, to) => {
  const piece = board.state.pieces.get(to);
  if (piece && piece.role === 'pawn' && (to[1] === '8' || to[1] === '1')) askPromotion(from, to, piece.color);
  else view.onMove({ from, to });
};

function askPromotion(from, to, color) {
  view.pendingPromotion = { from, to };
  const box = $('promotion');
  for (const p of box.querySelectorAll('piece')) {
    p.classList.remove('white', 'black');
    p.classList.add(color);
  }
  box.hidden = false;
  box.querySelector('button').focus();
}

// piece: 'q', 'r', 'b', 'n', or null to take the move back.
function answerPromotion(piece) {
  const move = view.pendingPromotion;
  view.pendingPromotion = null;
  $('promotion').hidden = true;
  if (move && piece) view.onMove({ ...move, promotion: piece });
  else view.onMove(null);
}

export const promotionPending = () => view.pendingPromotion !== null;
export const cancelPromotion = () => answerPromotion(null);

export function wireBoard() {
  for (const button of $('promotion').querySelectorAll('button')) {
    button.addEventListener('click', () => answerPromotion(button.dataset.piece));
  }
  $('promotion').addEventListener('click', (e) => {
    if (e.target === $('promotion')) answerPromotion(null);
  });
}
