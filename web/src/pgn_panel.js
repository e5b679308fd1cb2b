// The PGN box: import (one game, or a list to choose from when the text
// holds several), export with the analysis's evaluations, download, and
// the game's tags shown above the moves.
import { $, el } from './dom.js';
import { buildGame, game, goTo } from './game.js';
import { copyText, hideMessage, showMessage } from './messages.js';
import { gameTitle, parseGame, splitGames, writePgn } from './pgn.js';

const MAX_PGN_LENGTH = 16 << 20;
const MAX_GAME_LENGTH = 256 << 10;
const MAX_GAMES_LISTED = 500;

const panel = { games: [] };

export function exportPgn() {
  return writePgn(game.headers, game.root, game.startFen);
}

function loadParsed(parsed) {
  buildGame(parsed.startFen, parsed.headers, parsed.root, 'pgn');
  goTo(game.root);
}

function loadGameAt(i) {
  const chosen = panel.games[i];
  if (!chosen) return;
  if (chosen.text.length > MAX_GAME_LENGTH) {
    showMessage('This game is too long (over 256 kB) to be a game.');
    return;
  }
  const parsed = parseGame(chosen.text, chosen.firstLine);
  if (!parsed.ok) {
    showMessage(`This PGN cannot be read: ${parsed.error}`);
    return;
  }
  loadParsed(parsed);
}

function showChooser() {
  const chooser = $('pgn-games');
  const shown = panel.games.slice(0, MAX_GAMES_LISTED);
  chooser.replaceChildren(...shown.map((g, i) => el('option', { value: i }, `${i + 1}. ${gameTitle(parseTags(g.text), i)}`)));
  $('pgn-games-label').hidden = panel.games.length < 2;
}

// The tags alone, for the list.
function parseTags(text) {
  const parsed = parseGame(text.split(/\n\s*\n/)[0]);
  return parsed.ok ? parsed.headers : {};
}

export function importPgn(text) {
  if (text.length > MAX_PGN_LENGTH) {
    showMessage('This PGN is too long (over 16 MB).');
    return;
  }
  if (text.trim() === '') {
    showMessage('Paste a PGN into the box first.', 'warning');
    return;
  }
  panel.games = splitGames(text);
  showChooser();
  hideMessage();
  if (panel.games.length > 1) showMessage(`The PGN holds ${panel.games.length} games: the first is loaded; choose another from the list.`, 'info');
  loadGameAt(0);
}

export function renderTags() {
  const h = game.headers;
  const players = h.White || h.Black ? `${h.White || '?'} \u2013 ${h.Black || '?'}` : '';
  const rest = [h.Event, h.Date, h.Result].filter((v) => v && v !== '?' && !/^[?.]+$/.test(v));
  $('game-tags').textContent = [players, rest.join(' \u00b7 ')].filter(Boolean).join('  ');
}

export function wirePgn() {
  $('btn-pgn-import').addEventListener('click', () => importPgn($('pgn').value));
  $('pgn-games').addEventListener('change', () => loadGameAt(Number($('pgn-games').value)));
  $('btn-pgn-export').addEventListener('click', () => {
    $('pgn').value = exportPgn();
    copyText($('pgn').value, 'PGN');
  });
  $('btn-pgn-download').addEventListener('click', () => {
    const blob = new Blob([exportPgn() + '\n'], { type: 'application/x-chess-pgn' });
    const a = el('a', { href: URL.createObjectURL(blob), download: 'game.pgn' });
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });
}
