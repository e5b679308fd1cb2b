// The game being looked at: a tree of moves from a start position. A node
// is the position after its move; a node's first child continues its line,
// the others are variations. The node shown is the current one.
import { Chess } from 'chess.js';
import { START_FEN } from './position.js';
import { outcome } from './rules.js';

let nextId = 1;

function makeNode(parent, move, fen) {
  return {
    id: nextId++,
    parent,
    move, // the chess.js Move that led here (null at the root)
    fen,
    ply: parent ? parent.ply + 1 : 0,
    children: [],
    comment: '',
    nags: [],
    eval: null, // White's score here, from the game analysis
    best: null, // the engine's preferred move in the position before, when it was another
    mark: null, // 'inaccuracy' | 'mistake' | 'blunder'
  };
}

const state = { root: makeNode(null, null, START_FEN), current: null, headers: {} };
state.current = state.root;
const listeners = [];
const byId = new Map([[state.root.id, state.root]]);

export const game = {
  get root() { return state.root; },
  get current() { return state.current; },
  get headers() { return state.headers; },
  get startFen() { return state.root.fen; },
};

// fn(kind, cause): kind 'tree' when moves or notes changed, 'move' when only
// the node shown did; cause is what the caller said (a link, a PGN, ...).
export function onGameChange(fn) {
  listeners.push(fn);
}

export function changed(kind = 'tree', cause = '') {
  for (const fn of listeners) fn(kind, cause);
}

export const nodeById = (id) => byId.get(Number(id));

function addChild(parent, move) {
  const node = makeNode(parent, move, move.after);
  parent.children.push(node);
  byId.set(node.id, node);
  return node;
}

// The child of node for a chess.js move, added (as a variation, when the
// node has a line already) if it is not there.
export function childFor(node, move) {
  return node.children.find((c) => c.move.lan === move.lan) || addChild(node, move);
}

// Starts a new game: its start position, its tags, and no moves.
export function newGame(startFen = START_FEN, headers = {}, cause = '') {
  byId.clear();
  state.root = makeNode(null, null, startFen);
  byId.set(state.root.id, state.root);
  state.headers = headers;
  state.current = state.root;
  if (cause !== 'quiet') changed('tree', cause);
  return state.root;
}

// Plays a move ({from, to, promotion} or SAN) at the node shown; the move
// the line already has there is followed, another one starts a variation.
export function playMove(spec) {
  let move;
  try {
    move = new Chess(state.current.fen).move(spec);
  } catch (e) {
    move = null;
  }
  if (!move) return null;
  const known = state.current.children.find((c) => c.move.lan === move.lan);
  state.current = known || addChild(state.current, move);
  changed(known ? 'move' : 'tree');
  return state.current;
}

export function goTo(node, cause = '') {
  if (!node || node === state.current) return;
  state.current = node;
  changed('move', cause);
}

export function pathTo(node = state.current) {
  const path = [];
  for (let n = node; n; n = n.parent) path.push(n);
  return path.reverse();
}

// The line from node on: the first child of each node after it.
export function lineFrom(node) {
  const line = [];
  for (let n = node.children[0]; n; n = n.children[0]) line.push(n);
  return line;
}

export const mainLine = () => lineFrom(state.root);
export const endOfLine = (node = state.current) => { let n = node; while (n.children[0]) n = n.children[0]; return n; };

// The node's own variations and its place among them.
export function siblings(node) {
  return node.parent ? node.parent.children : [node];
}

// Moves a variation one place up among its parent's lines; the first
// place is the main line.
export function promote(node) {
  let n = node;
  while (n.parent && n.parent.children[0] === n) n = n.parent;
  if (!n.parent) return false;
  const list = n.parent.children;
  const i = list.indexOf(n);
  list.splice(i, 1);
  list.splice(i - 1, 0, n);
  changed('tree');
  return true;
}

// Deletes a move and all that follows it; the board goes to the move
// before if it showed one of them.
export function remove(node) {
  if (!node.parent) return false;
  const list = node.parent.children;
  list.splice(list.indexOf(node), 1);
  if (pathTo(state.current).includes(node)) state.current = node.parent;
  changed('tree');
  return true;
}

export function uciMovesTo(node = state.current) {
  return pathTo(node).slice(1).map((n) => n.move.lan);
}

// How the game stands at a node, from the positions that led to it.
export function outcomeAt(node = state.current) {
  return outcome(pathTo(node).map((n) => n.fen));
}

// Starts a game from a tree read elsewhere (a PGN): plain nodes of
// { move, comment, nags, eval, children }.
export function buildGame(startFen, headers, plainRoot, cause = '') {
  const root = newGame(startFen, headers, 'quiet');
  const copy = (from, to) => {
    to.comment = from.comment || '';
    to.nags = (from.nags || []).slice();
    to.eval = from.eval || null;
    for (const child of from.children) copy(child, addChild(to, child.move));
  };
  copy(plainRoot, root);
  changed('tree', cause);
  return root;
}

// Starts a game from a start position and a line of chess.js moves.
export function lineGame(startFen, moves, cause = '') {
  const root = newGame(startFen, {}, 'quiet');
  let at = root;
  for (const move of moves) at = addChild(at, move);
  state.current = at;
  changed('tree', cause);
  return at;
}

export function setCurrentQuietly(node) {
  state.current = node;
}
