// How a game ends, from its own positions: chess.js sees one position at
// a time, so repetitions are counted here over the line that led to it.
import { Chess } from 'chess.js';

// Placement, side to move, castling and en passant: what makes two
// positions the same (chess.js writes en passant only where it can be taken).
export const positionKey = (fen) => fen.split(' ', 4).join(' ');

// fens: the positions from the game's start to the one shown. Returns
// { over, result, text, chess } (result '1-0', '0-1', '1/2-1/2' or '*').
// Threefold repetition and the fifty-move rule end the game here as if
// claimed; fivefold and seventy-five moves end it in any case.
export function outcome(fens) {
  const fen = fens[fens.length - 1];
  const chess = new Chess(fen);
  const end = (result, text) => ({ over: true, result, text, chess });
  if (chess.isCheckmate()) {
    return chess.turn() === 'w' ? end('0-1', 'Checkmate: Black wins (0-1)') : end('1-0', 'Checkmate: White wins (1-0)');
  }
  if (chess.isStalemate()) return end('1/2-1/2', 'Stalemate: draw');
  if (chess.isInsufficientMaterial()) return end('1/2-1/2', 'Draw: insufficient material');
  const halfmoves = Number(fen.split(' ')[4]) || 0;
  // No position repeats across a capture or a pawn move.
  const key = positionKey(fen);
  const recent = fens.slice(-(halfmoves + 1));
  const repeats = recent.filter((f) => positionKey(f) === key).length;
  if (repeats >= 5) return end('1/2-1/2', 'Draw by fivefold repetition');
  if (halfmoves >= 150) return end('1/2-1/2', 'Draw by the seventy-five-move rule');
  if (repeats >= 3) return end('1/2-1/2', 'Draw by threefold repetition');
  if (halfmoves >= 100) return end('1/2-1/2', 'Draw by the fifty-move rule');
  return { over: false, result: '*', text: '', chess };
}
