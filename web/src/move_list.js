// The list of moves: the main line in two columns, its variations and
// comments between the rows, nested variations in brackets. The list is
// built again when the tree changes; stepping only moves the highlight.
import { $, el } from './dom.js';
import { game, goTo, nodeById, siblings } from './game.js';
import { nagsText } from './nags.js';

const state = { spans: new Map(), current: null };

// 1. for White, 1… for Black, from the node's ply and the game's start.
function moveNumber(node) {
  const startFields = game.startFen.split(' ');
  const startPly = 2 * (Number(startFields[5]) - 1) + (startFields[1] === 'b' ? 1 : 0);
  const ply = startPly + node.ply - 1;
  return { number: Math.floor(ply / 2) + 1, white: ply % 2 === 0 };
}

function moveSpan(node, main) {
  const marks = (node.mark ? ` mark-${node.mark}` : '') + (node.nags.length ? ' has-nag' : '');
  const span = el('span', {
    class: `move${main ? ' main' : ''}${marks}`,
    dataset: { node: node.id, ply: node.ply },
    role: 'button',
    title: node.mark ? `${node.mark}${node.best ? `: ${node.best.san} was better` : ''}` : undefined,
  }, node.move.san + nagsText(node.nags));
  state.spans.set(node.id, span);
  return span;
}

function comment(node) {
  return node.comment ? el('span', { class: 'comment' }, node.comment) : null;
}

// A variation from its first node: moves inline, its own side lines in
// brackets.
function variation(first) {
  const box = el('span', { class: 'line' });
  let forceNumber = true;
  for (let n = first; n; n = n.children[0]) {
    const { number, white } = moveNumber(n);
    if (white || forceNumber) box.append(el('span', { class: 'vnumber' }, white ? `${number}.` : `${number}\u2026`));
    box.append(moveSpan(n, false));
    const note = comment(n);
    if (note) box.append(note);
    forceNumber = Boolean(note);
    for (const side of n.parent.children.slice(1)) {
      if (side === n || n === first) continue;
      box.append(el('span', { class: 'bracket' }, '('), variation(side), el('span', { class: 'bracket' }, ')'));
      forceNumber = true;
    }
  }
  return box;
}

// What stands between a main-line move and the next: its comment, and the
// variations that replace the move.
function interruption(node) {
  const items = [];
  const note = comment(node);
  if (note) items.push(el('div', { class: 'interrupt' }, note));
  for (const side of siblings(node).slice(1)) {
    if (node.parent.children[0] === node) items.push(el('div', { class: 'interrupt variation' }, variation(side)));
  }
  return items;
}

export function renderMoveList() {
  state.spans.clear();
  const items = [];
  const root = game.root;
  if (root.comment) items.push(el('div', { class: 'interrupt' }, comment(root)));
  let needNumber = true;
  for (let n = root.children[0]; n; n = n.children[0]) {
    const { number, white } = moveNumber(n);
    if (white || needNumber) {
      items.push(el('span', { class: 'move-number' }, white ? `${number}.` : `${number}\u2026`));
      // Black's move stays in Black's column.
      if (!white) items.push(el('span', { class: 'move-gap' }));
    }
    items.push(moveSpan(n, true));
    const between = interruption(n);
    items.push(...between);
    needNumber = between.length > 0;
  }
  $('move-list').replaceChildren(...items);
  state.current = null;
  highlightCurrent();
}

export function highlightCurrent() {
  if (state.current) state.current.classList.remove('current');
  const span = state.spans.get(game.current.id) || null;
  state.current = span;
  if (span) {
    span.classList.add('current');
    span.setAttribute('aria-current', 'true');
    const list = $('move-list');
    // Scrolling only when needed keeps a step cheap.
    const top = span.offsetTop - list.offsetTop;
    if (top < list.scrollTop || top > list.scrollTop + list.clientHeight - span.offsetHeight) span.scrollIntoView({ block: 'nearest' });
  }
}

export function wireMoveList() {
  $('move-list').addEventListener('click', (e) => {
    const id = e.target.dataset && e.target.dataset.node;
    if (id) goTo(nodeById(id));
  });
}
