// The opening's name and ECO code: the deepest position of the line shown
// that the table names (build/web/openings.json, made from web/openings by
// make web). Positions, not move orders, are matched, so transpositions count.
import { $ } from './dom.js';
import { pathTo } from './game.js';
import { positionKey } from './rules.js';

const openings = { table: null };

export function showOpening(node) {
  const out = $('opening');
  if (!openings.table) return;
  let found = null;
  for (const n of pathTo(node)) {
    const named = openings.table[positionKey(n.fen)];
    if (named) found = named;
  }
  out.textContent = found ? `${found[0]} ${found[1]}` : '';
  out.title = found ? `${found[0]}: ${found[1]}` : '';
}

// The table loads after the page; whatever is shown is named once it has.
export async function loadOpenings(current) {
  try {
    const response = await fetch('openings.json');
    if (!response.ok) throw new Error(`${response.status}`);
    openings.table = await response.json();
    showOpening(current());
  } catch (e) {
    $('opening').textContent = '';
  }
}
