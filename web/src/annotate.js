// Notes on the move shown: its comment, its NAG from a small menu, and the
// tree's edits (promote the variation, delete from here), with the engine's
// better move of an analysed game offered as a variation.
import { $, el } from './dom.js';
import { changed, game, promote, remove } from './game.js';
import { playBestLine } from './game_analysis.js';
import { MOVE_NAGS, nagText } from './nags.js';

const NAG_NAMES = { 1: 'good move', 2: 'mistake', 3: 'brilliant move', 4: 'blunder', 5: 'interesting move', 6: 'dubious move' };
const POSITION_NAGS = [10, 13, 14, 15, 16, 17, 18, 19];

export function showAnnotation() {
  const node = game.current;
  const onMove = Boolean(node.move);
  const box = $('annotate');
  box.classList.toggle('no-move', !onMove);
  if (document.activeElement !== $('comment')) $('comment').value = node.comment;
  const moveNag = node.nags.find((n) => MOVE_NAGS.includes(n));
  const positionNag = node.nags.find((n) => POSITION_NAGS.includes(n));
  $('nag').value = moveNag ? String(moveNag) : '';
  $('nag-position').value = positionNag ? String(positionNag) : '';
  for (const id of ['nag', 'nag-position', 'btn-promote', 'btn-delete']) $(id).disabled = !onMove;
  $('btn-promote').disabled = !onMove || isMain(node);
  const best = $('best-move');
  best.hidden = !node.best;
  if (node.best) $('best-move-text').textContent = `${node.mark ? `${node.mark[0].toUpperCase()}${node.mark.slice(1)}: ` : ''}the engine preferred ${node.best.san}.`;
}

function isMain(node) {
  for (let n = node; n.parent; n = n.parent) if (n.parent.children[0] !== n) return false;
  return true;
}

function setNag(group, value) {
  const node = game.current;
  if (!node.move) return;
  node.nags = node.nags.filter((n) => !group.includes(n));
  if (value) node.nags.push(Number(value));
  node.nags.sort((a, b) => a - b);
  changed('tree');
}

function fill(select, nags, names) {
  select.replaceChildren(el('option', { value: '' }, '\u2014'),
    ...nags.map((n) => el('option', { value: n }, names && names[n] ? `${nagText(n)} ${names[n]}` : nagText(n))));
}

export function wireAnnotation() {
  fill($('nag'), MOVE_NAGS, NAG_NAMES);
  fill($('nag-position'), POSITION_NAGS);
  $('nag').addEventListener('change', () => setNag(MOVE_NAGS, $('nag').value));
  $('nag-position').addEventListener('change', () => setNag(POSITION_NAGS, $('nag-position').value));
  $('comment').addEventListener('change', () => {
    game.current.comment = $('comment').value.replace(/[{}]/g, '').replace(/\s+/g, ' ').trim();
    changed('tree');
  });
  $('btn-promote').addEventListener('click', () => promote(game.current));
  $('btn-delete').addEventListener('click', () => remove(game.current));
  $('btn-best-line').addEventListener('click', () => playBestLine(game.current));
}
