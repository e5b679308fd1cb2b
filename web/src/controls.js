// The board's buttons and keys, the FEN field and the links: stepping
// through the tree, flipping, a new game, taking back, loading positions.
import { $ } from './dom.js';
import { flip, cancelPromotion, promotionPending } from './board_view.js';
import { endOfLine, game, goTo, lineGame, newGame, pathTo, remove, siblings } from './game.js';
import { copyText, hideMessage, showMessage } from './messages.js';
import { checkFen, parseLink } from './position.js';

const hooks = { playing: () => false, takeBackInPlay: () => null, redraw: () => {}, stopPlay: () => {}, playerMove: () => null };

// A move typed in SAN (Nf3, 0-0) or UCI (g1f3, e7e8q).
function typedMove() {
  const input = $('move-input');
  const typed = input.value.trim().replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O');
  if (typed === '') return;
  const uci = /^[a-h][1-8][a-h][1-8][qrbn]?$/i.test(typed) ? typed.toLowerCase() : null;
  const spec = uci ? { from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] } : typed;
  if (hooks.playerMove(spec)) {
    input.value = '';
    hideMessage();
  } else {
    showMessage(`${typed.slice(0, 12)} cannot be played here.`, 'warning');
  }
}

function stepSibling(delta) {
  const list = siblings(game.current);
  const i = list.indexOf(game.current) + delta;
  if (i >= 0 && i < list.length) goTo(list[i]);
}

function takeBack() {
  if (!game.current.parent) return;
  if (hooks.playing()) {
    const to = hooks.takeBackInPlay();
    // The moves after the player's last turn go, and the board goes there.
    if (to) remove(pathTo()[to.ply + 1]);
    return;
  }
  remove(game.current);
}

export function loadFen(text) {
  const checked = checkFen(text);
  if (!checked.ok) {
    showMessage(checked.error);
    $('fen').value = game.current.fen;
    return false;
  }
  hideMessage();
  if (hooks.playing()) hooks.stopPlay();
  newGame(checked.fen, {});
  return true;
}

// A link names a start position and moves. A bad one is reported and the
// address kept as it was, so that it can be corrected; a bad move is
// reported after the moves before it are played.
export function loadLink() {
  const link = parseLink(location.hash);
  if (link === null) return false;
  if (!link.ok && !link.moves) {
    showMessage(link.error);
    return 'failed';
  }
  if (hooks.playing()) hooks.stopPlay();
  const cause = link.ok ? 'link' : 'link-error';
  lineGame(link.fen, link.moves, cause);
  const ply = /[#&]ply=(\d+)/.exec(location.hash);
  if (ply && link.ok) {
    let node = game.root;
    for (let i = 0; i < Number(ply[1]) && node.children[0]; i++) node = node.children[0];
    goTo(node, 'link');
  }
  if (!link.ok) showMessage(`${link.error} The moves before it are played.`);
  return true;
}

function onKey(e) {
  if (e.target.matches('input, textarea, select')) return;
  if (e.target.matches('button') && (e.key === ' ' || e.key === 'Enter')) return; // the button's own
  const keys = {
    ArrowLeft: () => goTo(game.current.parent),
    ArrowRight: () => goTo(game.current.children[0]),
    ArrowUp: () => stepSibling(-1),
    ArrowDown: () => stepSibling(1),
    Home: () => goTo(game.root),
    End: () => goTo(endOfLine()),
    f: () => $('btn-flip').click(),
    ' ': () => $('btn-analyse').click(),
  };
  if (promotionPending() && e.key === 'Escape') cancelPromotion();
  else if (keys[e.key]) {
    e.preventDefault();
    keys[e.key]();
  }
}

export function wireControls(given) {
  Object.assign(hooks, given);
  $('btn-start').addEventListener('click', () => goTo(game.root));
  $('btn-prev').addEventListener('click', () => goTo(game.current.parent));
  $('btn-next').addEventListener('click', () => goTo(game.current.children[0]));
  $('btn-end').addEventListener('click', () => goTo(endOfLine()));
  $('btn-flip').addEventListener('click', () => {
    flip();
    hooks.redraw();
  });
  $('btn-new').addEventListener('click', () => {
    hideMessage();
    if (hooks.playing()) hooks.stopPlay();
    newGame();
  });
  $('btn-takeback').addEventListener('click', takeBack);
  $('move-input').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') typedMove();
  });
  $('btn-fen-load').addEventListener('click', () => loadFen($('fen').value));
  $('fen').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') loadFen($('fen').value);
  });
  $('fen').addEventListener('paste', () => setTimeout(() => {
    if ($('fen').value.trim() !== game.current.fen) loadFen($('fen').value);
  }, 0));
  $('btn-fen-copy').addEventListener('click', () => {
    $('fen').select();
    copyText(game.current.fen, 'FEN');
  });
  // The address carries the game: its start, its moves and the move shown.
  $('btn-link-copy').addEventListener('click', () => copyText(location.href, 'Link'));
  document.addEventListener('keydown', onKey);
  window.addEventListener('hashchange', loadLink);
}
