// Positions that come from outside the page (the link, the FEN field, a
// PGN) are untrusted: each is checked in full before the board changes, so
// a bad one leaves the board as it was and says why.
import { Chess, validateFen } from 'chess.js';
import { UCI_MOVE, uciMove } from './uci.js';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// Longer input is no position a person pasted; refuse it before parsing.
const MAX_FEN_LENGTH = 200;
const MAX_LINK_MOVES = 1000;

// The squares of a FEN's placement: squares['e1'] is its letter or ''.
function squaresOf(placement) {
  const squares = {};
  placement.split('/').forEach((row, r) => {
    let file = 0;
    for (const c of row) {
      if (c >= '1' && c <= '8') file += Number(c);
      else squares[String.fromCharCode(97 + file++) + (8 - r)] = c;
    }
  });
  return squares;
}

function homeRights(placement) {
  const squares = squaresOf(placement);
  const rights = [['K', 'e1', 'h1', 'R'], ['Q', 'e1', 'a1', 'R'], ['k', 'e8', 'h8', 'r'], ['q', 'e8', 'a8', 'r']]
    .filter(([right, king, rook, piece]) => squares[king] === (piece === 'R' ? 'K' : 'k') && squares[rook] === piece)
    .map(([right]) => right)
    .join('');
  return rights || '-';
}

// A FEN with its last fields left off (as many sites write it) gets them
// as other boards fill them in: White to move, the castling rights whose
// king and rook stand on their squares, no en-passant square, counters 0 1.
export function completeFen(text) {
  const fields = String(text).trim().split(/\s+/);
  if (fields.length === 1) fields.push('w');
  if (fields.length === 2) fields.push(homeRights(fields[0]));
  if (fields.length === 3) fields.push('-');
  if (fields.length === 4) fields.push('0', '1');
  else if (fields.length === 5) fields.push('1');
  return fields.join(' ');
}

// Returns { ok: true, fen } with the FEN as chess.js writes it, or
// { ok: false, error } with a message for the player.
export function checkFen(text) {
  if (typeof text !== 'string' || text.trim() === '') return { ok: false, error: 'The FEN is empty.' };
  if (text.length > MAX_FEN_LENGTH) return { ok: false, error: 'The FEN is too long to be a position.' };
  const fen = completeFen(text);
  const verdict = validateFen(fen);
  if (!verdict.ok) return { ok: false, error: verdict.error.replace(/^Invalid FEN: /, 'This FEN cannot be played: ') + '.' };
  const fields = fen.split(' ');
  const board = fields[0];
  for (const [king, side] of [['K', 'White'], ['k', 'Black']]) {
    const count = board.split(king).length - 1;
    if (count !== 1) return { ok: false, error: `This FEN cannot be played: ${side} must have exactly one king.` };
  }
  const refused = engineRefusal(fields);
  if (refused) return { ok: false, error: `This FEN cannot be played: ${refused}.` };
  // The side that just moved cannot have left its king in check.
  const other = fields.slice();
  other[1] = fields[1] === 'w' ? 'b' : 'w';
  other[3] = '-';
  let probe;
  try {
    probe = new Chess(other.join(' '));
  } catch (e) {
    return { ok: false, error: 'This FEN cannot be played: ' + e.message.replace(/^Invalid FEN: /, '') };
  }
  if (probe.inCheck()) {
    const side = other[1] === 'w' ? 'White' : 'Black';
    return { ok: false, error: `This FEN cannot be played: ${side} is in check but it is not ${side}'s move.` };
  }
  let chess;
  try {
    chess = new Chess(fen);
  } catch (e) {
    return { ok: false, error: 'This FEN cannot be played: ' + e.message.replace(/^Invalid FEN: /, '') };
  }
  return { ok: true, fen: chess.fen() };
}

// What the engine refuses, or keeps apart from what chess.js would play:
// material that no game reaches, castling rights without their king and
// rook on their squares, and an en-passant square no double step left.
function engineRefusal(fields) {
  const squares = squaresOf(fields[0]);
  const pieces = Object.values(squares);
  for (const [side, isSide] of [['White', (c) => c === c.toUpperCase()], ['Black', (c) => c === c.toLowerCase()]]) {
    const own = pieces.filter(isSide).map((c) => c.toLowerCase());
    const count = (t) => own.filter((c) => c === t).length;
    const promoted = Math.max(0, count('q') - 1) + Math.max(0, count('r') - 2) + Math.max(0, count('b') - 2) + Math.max(0, count('n') - 2);
    if (count('p') + promoted > 8) return `${side} has more promoted pieces than missing pawns`;
  }
  const rights = fields[2] === '-' ? '' : fields[2];
  const CASTLING = { K: ['e1', 'h1', 'R'], Q: ['e1', 'a1', 'R'], k: ['e8', 'h8', 'r'], q: ['e8', 'a8', 'r'] };
  for (const right of rights) {
    const [kingSquare, rookSquare, rook] = CASTLING[right] || [];
    if (!kingSquare) return `the castling right ${right} is not one of KQkq`;
    const king = rook === 'R' ? 'K' : 'k';
    if (squares[kingSquare] !== king || squares[rookSquare] !== rook) {
      return `the castling right ${right} needs the king on ${kingSquare} and a rook on ${rookSquare}`;
    }
  }
  const ep = fields[3];
  if (ep !== '-') {
    const white = fields[1] === 'w';
    const file = ep[0];
    const pawnSquare = file + (white ? '5' : '4');
    const fromSquare = file + (white ? '7' : '2');
    if (ep[1] !== (white ? '6' : '3') || squares[pawnSquare] !== (white ? 'p' : 'P') || squares[ep] || squares[fromSquare]) {
      return `no pawn can just have moved two squares past ${ep}`;
    }
  }
  return null;
}

// Moves in the link are UCI moves (e2e4, e7e8q), separated by spaces,
// commas or plus signs.

export function parseUciMoves(text) {
  return String(text).trim().split(/[\s,+]+/).filter((m) => m !== '');
}

// Plays UCI moves from a FEN: { ok, moves: [chess.js Move] }, or an error
// naming the first move that cannot be played with the moves before it.
export function playUciMoves(fen, uciMoves) {
  const chess = new Chess(fen);
  const moves = [];
  for (let i = 0; i < uciMoves.length; i++) {
    const text = uciMoves[i].toLowerCase();
    let move = null;
    if (UCI_MOVE.test(text)) {
      try {
        move = chess.move(uciMove(text));
      } catch (e) {
        move = null;
      }
    }
    if (!move) return { ok: false, error: `Move ${i + 1} of the link (${uciMoves[i].slice(0, 10)}) cannot be played there.`, moves };
    moves.push(move);
  }
  return { ok: true, moves };
}

// The link's part after '#': fen=<FEN>&moves=<uci moves>. Spaces in the
// FEN may be written as %20, '+' or '_'. Returns null when the link names no
// position, else { ok, fen, moves } or { ok: false, error } (with the fen
// and the moves up to a move that cannot be played, if that is what failed).
export function parseLink(hash) {
  const text = String(hash || '').replace(/^#/, '');
  if (text === '') return null;
  if (text.length > MAX_FEN_LENGTH + MAX_LINK_MOVES * 6 + 64) return { ok: false, error: 'The link is too long to carry a position.' };
  const fields = {};
  for (const part of text.split('&')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    const key = part.slice(0, eq);
    let value;
    try {
      value = decodeURIComponent(part.slice(eq + 1).replace(/\+/g, ' '));
    } catch (e) {
      return { ok: false, error: 'The link is not well formed (a bad % escape).' };
    }
    fields[key] = value;
  }
  if (!('fen' in fields) && !('moves' in fields)) return null;
  const checked = checkFen('fen' in fields ? fields.fen.replace(/_/g, ' ') : START_FEN);
  if (!checked.ok) return checked;
  const uciMoves = 'moves' in fields ? parseUciMoves(fields.moves) : [];
  if (uciMoves.length > MAX_LINK_MOVES) return { ok: false, error: 'The link carries too many moves.' };
  const played = playUciMoves(checked.fen, uciMoves);
  // The moves before a bad one still make a game.
  if (!played.ok) return { ...played, fen: checked.fen };
  return { ok: true, fen: checked.fen, moves: played.moves };
}

// The link for a position: the FEN with '_' for spaces, so it stays
// readable and survives being pasted.
export function makeLink(fen, uciMoves) {
  let hash = 'fen=' + encodeURIComponent(fen.replace(/ /g, '_')).replace(/%2F/g, '/');
  if (uciMoves.length > 0) hash += '&moves=' + uciMoves.join(',');
  return '#' + hash;
}
