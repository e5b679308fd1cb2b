/*
 * Scores or scales positions with little material by fixed rules instead of the general
 * evaluation. Value rules build a result for the strong side and sign it for the side to move;
 * scaling rules return a factor for the strong side, or ScaleNone when they give no verdict. The
 * registry maps a material key to its rule and finds nothing until build() has run, while the five
 * constant pairs stay outside it and are indexed by the strong colour. Rules read the piece lists
 * without checking them, so each may be called only on positions with the material it expects.
 */
#include "eval/endgame.h"

#include <algorithm>

#include "board/movegen.h"
#include "board/piece_values.h"
#include "eval/eval_bits.h"
#include "eval/kpk_bitbase.h"

// White's evaluator comes first in each of these pairs, so the strong colour is the index. They
// accept varying piece counts, which no single material key could name.
const Endgame<MateWithMaterial, Value> MateWithMaterialEval[2] = {
    Endgame<MateWithMaterial, Value>(White), Endgame<MateWithMaterial, Value>(Black)};
const Endgame<BishopAndPawns, ScaleFactor> BishopAndPawnsEval[2] = {
    Endgame<BishopAndPawns, ScaleFactor>(White), Endgame<BishopAndPawns, ScaleFactor>(Black)};
const Endgame<QueenVsRookAndPawns, ScaleFactor> QueenVsRookAndPawnsEval[2] = {
    Endgame<QueenVsRookAndPawns, ScaleFactor>(White),
    Endgame<QueenVsRookAndPawns, ScaleFactor>(Black)};
const Endgame<PawnsVsBareKing, ScaleFactor> PawnsVsBareKingEval[2] = {
    Endgame<PawnsVsBareKing, ScaleFactor>(White), Endgame<PawnsVsBareKing, ScaleFactor>(Black)};
const Endgame<PawnVsPawn, ScaleFactor> PawnVsPawnEval[2] = {
    Endgame<PawnVsPawn, ScaleFactor>(White), Endgame<PawnVsPawn, ScaleFactor>(Black)};

namespace {

// Limits a MateWithMaterial score only after the known-win bonus has been added; a score without
// the bonus is not capped.
constexpr Value KnownWinCap = 31599;

// Bonus for the kings standing close, by their distance.
constexpr int KingsNearBonus[8] = {0, 0, 100, 80, 60, 40, 20, 10};
// Bonus for the weak king being far from its knight, by distance.
constexpr int KnightFarBonus[8] = {0, 5, 20, 40, 60, 80, 90, 100};
// Drawing chances of a blockaded KRPPKRP, by the pawns' relative rank.
constexpr int KrppkrpScale[8] = {0, 9, 10, 14, 21, 44, 0, 0};

// Drives the weak king to the edge.
// clang-format off
constexpr int EdgeBonus[64] = {
  100, 90, 80, 70, 70, 80, 90, 100,
   90, 70, 60, 50, 50, 60, 70,  90,
   80, 60, 40, 30, 30, 40, 60,  80,
   70, 50, 30, 20, 20, 30, 50,  70,
   70, 50, 30, 20, 20, 30, 50,  70,
   80, 60, 40, 30, 30, 40, 60,  80,
   90, 70, 60, 50, 50, 60, 70,  90,
  100, 90, 80, 70, 70, 80, 90, 100,
};

// Drives the weak king to a corner of the bishop's colour (a1/h8 for a dark
// bishop) in KBNK.
constexpr int MatingCornerBonus[64] = {
  6400, 6080, 5760, 5440, 5120, 4800, 4480, 4160,
  6080, 5760, 5440, 5120, 4800, 4480, 4160, 4480,
  5760, 5440, 4960, 4480, 4480, 4000, 4480, 4800,
  5440, 5120, 4480, 3840, 3520, 4480, 4800, 5120,
  5120, 4800, 4480, 3520, 3840, 4480, 5120, 5440,
  4800, 4480, 4000, 4480, 4480, 4960, 5440, 5760,
  4480, 4160, 4480, 4800, 5120, 5440, 5760, 6080,
  4160, 4480, 4800, 5120, 5440, 5760, 6080, 6400,
};
// clang-format on

// Maps a square into the frame where the strong side is white and its
// (single) pawn stands on files a-d.
Square normalise(const Position& pos, Color strong, Square s) {
  // The file mirror is decided by the strong side's first pawn and not by s, so all squares of one
  // position go through the same mapping and their distances survive. For a black pawn on g5, the
  // rank flip gives g4 and the file flip b4; a king on g8 becomes b1 along with it.
  const Square pawn = pos.squares(make_piece(strong, Pawn))[0];
  if (strong == Black) s ^= 56;
  if (file_of(strong == Black ? pawn ^ 56 : pawn) >= 4) s ^= 7;
  return s;
}

// Rules compute r as if the strong side were to move and leave the sign to this. A drawn 0 needs
// no sign, so rules may return it directly.
Value for_side_to_move(const Position& pos, Color strong, Value r) {
  return pos.side_to_move() == strong ? r : -r;
}

// Reads entry 0 of the piece list, so side c must own at least one piece of type t.
Square first_square(const Position& pos, Color c, PieceType t) {
  return pos.squares(make_piece(c, t))[0];
}

}  // namespace

// Value evaluators: a result r for the strong side, signed for the side to move.

template <>
Value Endgame<KNNK, Value>::operator()(const Position&) const {
  // Two knights cannot force mate against a bare king, so the material is ignored.
  return 0;
}

template <>
Value Endgame<KNNKP, Value>::operator()(const Position& pos) const {
  // Unlike KNNK this is scored as an advantage: the weak pawn can supply the move that avoids
  // stalemate. EdgeBonus is the same from both sides of the board, so the king's square needs no
  // flip for colour.
  const Value r = 2 * KnightValueEg - PawnValueEg + EdgeBonus[pos.king_square(weak_side)];
  return for_side_to_move(pos, strong_side, r);
}

template <>
Value Endgame<MateWithMaterial, Value>::operator()(const Position& pos) const {
  // An empty move list for the weak side returns 0 before any material is counted; otherwise a
  // stalemate would score as a large advantage.
  if (pos.side_to_move() == weak_side && MoveBuffer(pos).size() == 0) return 0;

  const Square strong_king = pos.king_square(strong_side), weak_king = pos.king_square(weak_side);
  // Beyond material, the score rises as the weak king nears the edge and the strong king
  // approaches it. Kings can never be adjacent, so the distance is at least 2 and the bonus runs
  // from 100 down to 10.
  Value r = pos.piece_material(strong_side) + pos.count(strong_side, Pawn) * PawnValueEg +
            EdgeBonus[weak_king] + KingsNearBonus[distance(strong_king, weak_king)];

  // Only material that can force mate earns the known-win bonus.
  const Bitboard bishops = pos.pieces(strong_side, Bishop);
  // A queen or rook is enough, as is bishop with knight, or bishops on both square colours. Two
  // bishops on the same colour fail because one of the two masks comes out empty, and pawns or
  // knights alone keep the plain material score.
  if (pos.pieces(strong_side, Queen, Rook) ||
      (pos.count(strong_side, Bishop) && pos.count(strong_side, Knight)) ||
      ((bishops & DarkSquares) && (bishops & ~DarkSquares)))
    r = std::min(r + KnownWinValue, KnownWinCap);
  return for_side_to_move(pos, strong_side, r);
}

template <>
Value Endgame<KBNK, Value>::operator()(const Position& pos) const {
  const Square strong_king = pos.king_square(strong_side), weak_king = pos.king_square(weak_side);
  const Square bishop = first_square(pos, strong_side, Bishop);
  // The table peaks at a1 and h8, the corners for a dark bishop. A light bishop flips the rank
  // instead of needing a second table: a weak king on h1 is then read as h8 and gets 6400, where
  // the unflipped square would give 4160.
  const Square corner = opposite_colours(bishop, SqA1) ? weak_king ^ 56 : weak_king;
  // The corner outweighs king proximity: the step from a1 to b1 alone costs 320, while the king
  // bonus is at most 100.
  const Value r =
      KnownWinValue + KingsNearBonus[distance(strong_king, weak_king)] + MatingCornerBonus[corner];
  return for_side_to_move(pos, strong_side, r);
}

template <>
Value Endgame<KPK, Value>::operator()(const Position& pos) const {
  const Square strong_king = normalise(pos, strong_side, pos.king_square(strong_side));
  const Square weak_king = normalise(pos, strong_side, pos.king_square(weak_side));
  const Square pawn = normalise(pos, strong_side, first_square(pos, strong_side, Pawn));
  // The bitbase is asked with the strong side as White, so the side to move is translated the same
  // way as the squares.
  const Color stm = pos.side_to_move() == strong_side ? White : Black;
  if (!kpk_is_win(strong_king, pawn, weak_king, stm)) return 0;
  // The pawn's rank, counted from 0 on the strong side's view, makes each advance worth a point,
  // so among won positions the one with the further pawn scores higher: a pawn on the fourth adds
  // 3, on the fifth 4.
  return for_side_to_move(pos, strong_side, KnownWinValue + PawnValueEg + rank_of(pawn));
}

template <>
Value Endgame<KRKP, Value>::operator()(const Position& pos) const {
  // Seen from the strong side as white, so the pawn runs toward rank 1.
  const int flip = strong_side == White ? 0 : 56;
  const Square strong_king = pos.king_square(strong_side) ^ flip;
  const Square weak_king = pos.king_square(weak_side) ^ flip;
  const Square rook = first_square(pos, strong_side, Rook) ^ flip;
  const Square pawn = first_square(pos, weak_side, Pawn) ^ flip;
  const Square queening = make_square(file_of(pawn), 0);
  const bool strong_to_move = pos.side_to_move() == strong_side;

  Value r;
  // The cases run from clearly won to doubtful, and the first match decides. A strong king in
  // front of the pawn wins, as does a weak king too far from both pawn and rook, where the pawn
  // distance needed is 3 with the strong side to move and 4 otherwise. An escorted pawn with the
  // strong king far off scores near a draw. The rest weighs the race: with king distances 5 and 1
  // to the square before the pawn and 3 steps to queening, 200 - 8 * (5 - 1 - 3) = 192.
  if (file_of(strong_king) == file_of(pawn) && strong_king < pawn)
    r = RookValueEg - distance(strong_king, pawn);
  else if (distance(weak_king, pawn) >= 3 + !strong_to_move && distance(weak_king, rook) >= 3)
    r = RookValueEg - distance(strong_king, pawn);
  else if (rank_of(weak_king) <= 2 && distance(weak_king, pawn) == 1 && rank_of(strong_king) >= 3 &&
           distance(strong_king, pawn) > 2 + strong_to_move)
    r = 80 - 8 * distance(strong_king, pawn);
  else
    r = 200 - 8 * (distance(strong_king, pawn + South) - distance(weak_king, pawn + South) -
                   distance(pawn, queening));
  return for_side_to_move(pos, strong_side, r);
}

template <>
Value Endgame<KRKB, Value>::operator()(const Position& pos) const {
  // No material is counted, so the score stays between 20 and 100: close to a draw, yet still
  // rewarding a weak king driven to the edge.
  return for_side_to_move(pos, strong_side, EdgeBonus[pos.king_square(weak_side)]);
}

template <>
Value Endgame<KRKN, Value>::operator()(const Position& pos) const {
  // Also kept near a draw, without material. A knight far from its king adds up to 100, since it
  // is then easier to cut off and win.
  const Square weak_king = pos.king_square(weak_side);
  const Square knight = first_square(pos, weak_side, Knight);
  return for_side_to_move(pos, strong_side,
                          EdgeBonus[weak_king] + KnightFarBonus[distance(weak_king, knight)]);
}

template <>
Value Endgame<KQKP, Value>::operator()(const Position& pos) const {
  const Square strong_king = pos.king_square(strong_side), weak_king = pos.king_square(weak_side);
  const Square pawn = first_square(pos, weak_side, Pawn);
  Value r = KingsNearBonus[distance(strong_king, weak_king)];
  // A rook or bishop pawn on the seventh, guarded by its king, holds the draw.
  const int f = file_of(pawn);
  // Relative ranks count from 0, so 6 is the seventh; files 0, 2, 5 and 7 are a, c, f and h.
  // Inside the fortress only the king bonus of 10 to 100 remains, which keeps the score near a
  // draw.
  const bool fortress = relative_rank_of(weak_side, pawn) == 6 && distance(weak_king, pawn) == 1 &&
                        (f == 0 || f == 2 || f == 5 || f == 7);
  if (!fortress) r += QueenValueEg - PawnValueEg;
  return for_side_to_move(pos, strong_side, r);
}

template <>
Value Endgame<KQKR, Value>::operator()(const Position& pos) const {
  const Square strong_king = pos.king_square(strong_side), weak_king = pos.king_square(weak_side);
  // The gap between queen and rook is the base; the two bonuses only steer the strong side towards
  // a cornered king with its own king close.
  const Value r = QueenValueEg - RookValueEg + EdgeBonus[weak_king] +
                  KingsNearBonus[distance(strong_king, weak_king)];
  return for_side_to_move(pos, strong_side, r);
}

// Scaling evaluators: a scale factor for the strong side, ScaleNone when the
// configuration gives no verdict.

template <>
ScaleFactor Endgame<BishopAndPawns, ScaleFactor>::operator()(const Position& pos) const {
  // At least one strong pawn must exist: an empty set would pass the rook-file test below and then
  // reach lsb() with no square to return.
  const Bitboard strong_pawns = pos.pieces(strong_side, Pawn);
  const Square bishop = first_square(pos, strong_side, Bishop);
  const Square weak_king = pos.king_square(weak_side);

  // Rook pawns with a bishop that cannot control the queening square.
  if (!(strong_pawns & ~FileABits) || !(strong_pawns & ~FileHBits)) {
    const Square queening =
        relative_square(strong_side, make_square(file_of(lsb(strong_pawns)), 7));
    // All pawns share the file here, so the one taken by lsb() gives the queening square for all
    // of them. The weak king must be on that corner or next to it.
    if (opposite_colours(queening, bishop) && distance(queening, weak_king) <= 1) return ScaleDraw;
  }

  // Knight-file pawns against a blocked enemy pawn on the seventh.
  const int f = file_of(lsb(strong_pawns));
  // Both sides' pawns must all stand on this one knight file, and the weak side may own nothing
  // but its king and pawns.
  if ((f == 1 || f == 6) && !(pos.pieces(Pawn) & ~file_bits(f)) && !pos.piece_material(weak_side) &&
      pos.count(weak_side, Pawn) >= 1) {
    const Square weak_pawn = rearmost_square(weak_side, pos.pieces(weak_side, Pawn));
    const Square strong_king = pos.king_square(strong_side);
    // The weak pawn is still on its starting square with a strong pawn directly in front of it, as
    // with b7 against b6. It must also be out of the bishop's reach, or the strong side must have
    // just one pawn.
    if (relative_rank_of(strong_side, weak_pawn) == 6 &&
        (strong_pawns & SquareMask[weak_pawn + pawn_push(weak_side)]) &&
        (opposite_colours(bishop, weak_pawn) || pos.count(strong_side, Pawn) == 1) &&
        relative_rank_of(strong_side, weak_king) >= 6) {
      const int weak_distance = distance(weak_pawn, weak_king);
      // The weak king must be within two steps of its pawn and no farther from it than the strong
      // king. With the pawn on b7 and the weak king on d8, a strong king on c5 gives 2 <= 2 and a
      // draw; on a7 it gives 2 <= 1 and no verdict.
      if (weak_distance <= std::min(distance(weak_pawn, strong_king), 2)) return ScaleDraw;
    }
  }
  return ScaleNone;
}

template <>
ScaleFactor Endgame<QueenVsRookAndPawns, ScaleFactor>::operator()(const Position& pos) const {
  const Square weak_king = pos.king_square(weak_side), strong_king = pos.king_square(strong_side);
  const Square rook = first_square(pos, weak_side, Rook);
  // A fortress: the weak king is on its first two ranks, the strong king is kept beyond the rook's
  // third rank, and a pawn beside the weak king guards the rook. Capture squares of a strong pawn
  // placed on the rook's square are exactly those from which a weak pawn defends it, such as f2
  // for a rook on e3.
  if (relative_rank_of(weak_side, weak_king) <= 1 &&
      relative_rank_of(weak_side, strong_king) >= 3 && relative_rank_of(weak_side, rook) == 2 &&
      (pos.pieces(weak_side, Pawn) & PieceAttacks[King][weak_king] &
       PawnCaptureSets[strong_side][rook]))
    return ScaleDraw;
  return ScaleNone;
}

template <>
ScaleFactor Endgame<KRPKR, ScaleFactor>::operator()(const Position& pos) const {
  // From here on w stands for the strong side and b for the weak side, whatever their real
  // colours, and the pawn is on files a to d.
  const Square wk = normalise(pos, strong_side, pos.king_square(strong_side));
  const Square bk = normalise(pos, strong_side, pos.king_square(weak_side));
  const Square wr = normalise(pos, strong_side, first_square(pos, strong_side, Rook));
  const Square wp = normalise(pos, strong_side, first_square(pos, strong_side, Pawn));
  const Square br = normalise(pos, strong_side, first_square(pos, weak_side, Rook));
  const int f = file_of(wp), r = rank_of(wp) + 1;  // r counts from 1
  const Square q = make_square(f, 7);
  // Used as a number below: 1 when the strong side is to move, so it counts as one tempo in the
  // distance comparisons.
  const int t = pos.side_to_move() == strong_side;
  auto rank1 = [](Square s) { return rank_of(s) + 1; };

  // The defending king in front of the pawn with its rook active: draw.
  if (r <= 5 && distance(bk, q) <= 1 && rank1(wk) <= 5 &&
      (rank1(br) == 6 || (r <= 3 && rank1(wr) != 6)))
    return ScaleDraw;
  // Against a pawn on the sixth the weak rook holds from the first rank, where it can check from
  // behind, or with the move from at least three files away, where it can check from the side.
  if (r == 6 && distance(bk, q) <= 1 && rank1(wk) + t <= 6 &&
      (rank1(br) == 1 || (!t && file_distance(br, wp) >= 3)))
    return ScaleDraw;
  if (r >= 6 && bk == q && rank1(br) == 1 && (!t || distance(wk, wp) >= 2)) return ScaleDraw;
  // The strong rook is stuck in front of its own pawn while the weak rook watches the file from
  // behind. Through the mirroring this also covers h-pawns and either colour.
  if (wp == SqA7 && wr == SqA8 && (bk == SqH7 || bk == SqG7) && file_of(br) == 0 &&
      (rank1(br) <= 3 || file_of(wk) >= 3 || rank1(wk) <= 5))
    return ScaleDraw;
  // The weak king stands directly before the pawn, and the strong king is too far from both the
  // pawn and the weak rook to help: at least 2 away, or 3 when it has the move.
  if (r <= 5 && bk == wp + North && distance(wk, wp) - t >= 2 && distance(wk, br) - t >= 2)
    return ScaleDraw;

  // The strong king shepherds a far-advanced pawn: nearly won.
  if (r == 7 && f != 0 && file_of(wr) == f && wr != q &&
      distance(wk, q) < distance(bk, q) - 2 + t && distance(wk, q) < distance(bk, wr) + t)
    return ScaleMax - 2 * distance(wk, q);
  // The same idea for a pawn further back with its rook behind it. The strong king must be at
  // least 3 steps closer to the queening square, or 2 with the move. A pawn on d5 and king on e6
  // give ScaleMax - 8 * 3 - 2 * 2, so 28 below the maximum.
  if (f != 0 && file_of(wr) == f && wr < wp && distance(wk, q) < distance(bk, q) - 2 + t &&
      distance(wk, wp + North) < distance(bk, wp + North) - 2 + t &&
      (distance(bk, wr) + t >= 3 ||
       (distance(wk, q) < distance(bk, wr) + t && distance(wk, wp + North) < distance(bk, wr) + t)))
    return ScaleMax - 8 * distance(wp, q) - 2 * distance(wk, q);

  // The defending king ahead of a pawn that has not crossed the middle.
  if (r <= 4 && bk > wp) {
    if (file_of(bk) == f) return 10;
    // With the strong king 3 steps away the factor is 18, falling to 10 at distance 7, which
    // matches the factor for a king on the pawn's own file.
    if (file_distance(bk, wp) == 1 && distance(wk, bk) > 2) return 24 - 2 * distance(wk, bk);
  }
  return ScaleNone;
}

template <>
ScaleFactor Endgame<KRPKB, ScaleFactor>::operator()(const Position& pos) const {
  // Only a rook pawn gets a verdict here.
  if (!(pos.pieces(Pawn) & (FileABits | FileHBits))) return ScaleNone;

  const Square weak_king = pos.king_square(weak_side), strong_king = pos.king_square(strong_side);
  const Square bishop = first_square(pos, weak_side, Bishop);
  const Square pawn = first_square(pos, strong_side, Pawn);
  const int push = pawn_push(strong_side);
  const int rr = relative_rank_of(strong_side, pawn);

  // A rook pawn on the fifth with a bishop of its colour: the defence holds
  // when the king reaches the queening corner.
  if (rr == 4 && !opposite_colours(bishop, pawn)) {
    // From the fifth rank, three pushes reach the queening corner. For a pawn on a5, a weak king
    // on c7 is 2 from a8 and gives 24, one on e5 gives 48. A king in the corner also gets 48 when
    // the strong king stands two ranks straight below it, as a8 against a6.
    const int d = distance(pawn + 3 * push, weak_king);
    if (d <= 2 && !(d == 0 && weak_king == strong_king + 2 * push)) return 24;
    return 48;
  }
  // On the sixth, king in front and the bishop on the pawn's path.
  if (rr == 5 && distance(pawn + 2 * push, weak_king) <= 1 &&
      (PieceAttacks[Bishop][bishop] & SquareMask[pawn + push]) && file_distance(bishop, pawn) >= 2)
    return 8;
  return ScaleNone;
}

template <>
ScaleFactor Endgame<KRPPKRP, ScaleFactor>::operator()(const Position& pos) const {
  const Square p1 = pos.squares(make_piece(strong_side, Pawn))[0];
  const Square p2 = pos.squares(make_piece(strong_side, Pawn))[1];
  const Bitboard weak_pawns = pos.pieces(weak_side, Pawn);
  // Both pawns must be held up by a weak pawn; if either is passed, there is no verdict.
  if (!(weak_pawns & passed_pawn_span(strong_side, p1)) ||
      !(weak_pawns & passed_pawn_span(strong_side, p2)))
    return ScaleNone;

  const Square weak_king = pos.king_square(weak_side);
  const int r = std::max(relative_rank_of(strong_side, p1), relative_rank_of(strong_side, p2));
  // The weak king must be ahead of the more advanced pawn and within a file of both. The rank
  // counts from 0, so with pawns on the third and fourth r is 3 and the factor 14.
  if (file_distance(weak_king, p1) <= 1 && file_distance(weak_king, p2) <= 1 &&
      relative_rank_of(strong_side, weak_king) > r)
    return KrppkrpScale[r];
  return ScaleNone;
}

template <>
ScaleFactor Endgame<PawnsVsBareKing, ScaleFactor>::operator()(const Position& pos) const {
  // The draw needs three things together: every pawn lies ahead of the weak king as that side sees
  // the board, all pawns are on one and the same rook file, and the king is within a file of them.
  // A black king on b8 against pawns on a5 and a6 qualifies. The pawn set must not be empty
  // because of lsb().
  const Bitboard pawns = pos.pieces(strong_side, Pawn);
  const Square weak_king = pos.king_square(weak_side);
  if (!(pawns & ~forward_ranks(weak_side, weak_king)) &&
      !((pawns & ~FileABits) && (pawns & ~FileHBits)) && file_distance(weak_king, lsb(pawns)) <= 1)
    return ScaleDraw;
  return ScaleNone;
}

// On the pawn's path up to the sixth rank the weak king draws on either square colour; on the last
// two ranks it must stand where the strong bishop cannot attack it. Failing that, bishops of
// opposite colours are enough for the draw.
template <>
ScaleFactor Endgame<KBPKB, ScaleFactor>::operator()(const Position& pos) const {
  const Square pawn = first_square(pos, strong_side, Pawn);
  const Square strong_bishop = first_square(pos, strong_side, Bishop);
  const Square weak_bishop = first_square(pos, weak_side, Bishop);
  const Square weak_king = pos.king_square(weak_side);

  // The defending king blockades the pawn on a square the bishop cannot hit.
  if ((forward_file(strong_side, pawn) & SquareMask[weak_king]) &&
      (opposite_colours(weak_king, strong_bishop) || relative_rank_of(strong_side, weak_king) <= 5))
    return ScaleDraw;
  if (opposite_colours(strong_bishop, weak_bishop)) return ScaleDraw;
  return ScaleNone;
}

template <>
ScaleFactor Endgame<KBPPKB, ScaleFactor>::operator()(const Position& pos) const {
  const Square strong_bishop = first_square(pos, strong_side, Bishop);
  const Square weak_bishop = first_square(pos, weak_side, Bishop);
  if (!opposite_colours(strong_bishop, weak_bishop)) return ScaleNone;

  const Square* pawns = pos.squares(make_piece(strong_side, Pawn));
  // p1 is the more advanced pawn; on equal ranks the second list entry takes that role. With pawns
  // on d5 and e4, block1 is d6 and block2 is e5, the two squares where the defence must stop them.
  const bool first_ahead =
      relative_rank_of(strong_side, pawns[0]) > relative_rank_of(strong_side, pawns[1]);
  const Square p1 = first_ahead ? pawns[0] : pawns[1];
  const Square p2 = first_ahead ? pawns[1] : pawns[0];
  const Square block1 = p1 + pawn_push(strong_side);
  const Square block2 = make_square(file_of(p2), rank_of(p1));
  const Square weak_king = pos.king_square(weak_side);
  const bool king_on_wrong_colour = opposite_colours(weak_king, strong_bishop);

  switch (file_distance(p1, p2)) {
    case 0:
      // Doubled pawns: the king in front on the bishop's other colour holds.
      if (file_of(weak_king) == file_of(block1) &&
          relative_rank_of(strong_side, weak_king) >= relative_rank_of(strong_side, block1) &&
          king_on_wrong_colour)
        return ScaleDraw;
      return ScaleNone;
    case 1:
      // The king holds the front pawn's stop square, so the other one must be held as well: by the
      // weak bishop standing on it or attacking it, or by the pawns being two or more ranks apart.
      if (weak_king == block1 && king_on_wrong_colour) {
        if (weak_bishop == block2 ||
            (bishop_attacks(block2, pos.pieces()) & pos.pieces(weak_side, Bishop)) ||
            rank_distance(p1, p2) >= 2)
          return ScaleDraw;
        return ScaleNone;
      }
      // The mirror case, with the king on block2 and the bishop responsible for block1. Here a
      // wide rank gap between the pawns does not help.
      if (weak_king == block2 && king_on_wrong_colour) {
        if (weak_bishop == block1 ||
            (bishop_attacks(block1, pos.pieces()) & pos.pieces(weak_side, Bishop)))
          return ScaleDraw;
        return ScaleNone;
      }
      return ScaleNone;
    default: return ScaleNone;
  }
}

// Applies the king blockade test of KBPKB; with a knight instead of a bishop there is no second
// way to a draw.
template <>
ScaleFactor Endgame<KBPKN, ScaleFactor>::operator()(const Position& pos) const {
  const Square pawn = first_square(pos, strong_side, Pawn);
  const Square bishop = first_square(pos, strong_side, Bishop);
  const Square weak_king = pos.king_square(weak_side);
  if ((forward_file(strong_side, pawn) & SquareMask[weak_king]) &&
      (opposite_colours(weak_king, bishop) || relative_rank_of(strong_side, weak_king) <= 5))
    return ScaleDraw;
  return ScaleNone;
}

template <>
ScaleFactor Endgame<KNPK, ScaleFactor>::operator()(const Position& pos) const {
  const Square pawn = normalise(pos, strong_side, first_square(pos, strong_side, Pawn));
  const Square weak_king = normalise(pos, strong_side, pos.king_square(weak_side));
  // After normalising, a7 stands for any rook pawn on its seventh rank, and the weak king only has
  // to be on or next to the queening corner.
  if (pawn == SqA7 && distance(weak_king, SqA8) <= 1) return ScaleDraw;
  return ScaleNone;
}

// The distance itself is the factor, so a weak king next to the pawn leaves 1 and one at the far
// side at most 7.
template <>
ScaleFactor Endgame<KNPKB, ScaleFactor>::operator()(const Position& pos) const {
  const Square pawn = first_square(pos, strong_side, Pawn);
  const Square bishop = first_square(pos, weak_side, Bishop);
  // A bishop that covers the pawn's path draws if its king comes close.
  if (bishop_attacks(bishop, pos.pieces()) & forward_file(strong_side, pawn))
    return distance(pos.king_square(weak_side), pawn);
  return ScaleNone;
}

template <>
ScaleFactor Endgame<PawnVsPawn, ScaleFactor>::operator()(const Position& pos) const {
  const Square strong_king = normalise(pos, strong_side, pos.king_square(strong_side));
  const Square weak_king = normalise(pos, strong_side, pos.king_square(weak_side));
  const Square pawn = normalise(pos, strong_side, first_square(pos, strong_side, Pawn));
  // The bitbase knows nothing of the weak pawn, so its draw is trusted only for a pawn up to its
  // fourth rank or on a rook file. A centre pawn on the fifth gets no verdict even when the
  // bitbase says draw.
  const Color stm = pos.side_to_move() == strong_side ? White : Black;
  // Without the enemy pawn this would be a draw; with it, a slow pawn or a
  // rook pawn cannot do better.
  if ((rank_of(pawn) <= 3 || file_of(pawn) == 0) && !kpk_is_win(strong_king, pawn, weak_king, stm))
    return ScaleDraw;
  return ScaleNone;
}

// The registry.

template <EndgameCode E>
void EndgameRegistry::add(const std::string& code) {
  // Sets up the material once with each colour as the strong side, merely to obtain its key; the
  // position is then dropped. The code's place relative to ScalingCodes picks the map at compile
  // time.
  for (Color c : {White, Black}) {
    PositionState st{};
    Position pos;
    pos.set_from_endgame_code(code, c, &st);
    if constexpr (E < ScalingCodes)
      values_[pos.material_key()] = std::make_unique<Endgame<E, Value>>(c);
    else
      scalings_[pos.material_key()] = std::make_unique<Endgame<E, ScaleFactor>>(c);
  }
}

// Nothing ties a string to its code, so the two must be kept in step by hand: a mismatch would
// file a rule under material it cannot read. Building again would destroy the evaluators that
// earlier lookups returned.
void EndgameRegistry::build() {
  add<KPK>("KPK");
  add<KNNK>("KNNK");
  add<KBNK>("KBNK");
  add<KRKP>("KRKP");
  add<KRKB>("KRKB");
  add<KRKN>("KRKN");
  add<KQKP>("KQKP");
  add<KQKR>("KQKR");
  add<KNNKP>("KNNKP");
  add<KNPK>("KNPK");
  add<KNPKB>("KNPKB");
  add<KRPKR>("KRPKR");
  add<KRPKB>("KRPKB");
  add<KBPKB>("KBPKB");
  add<KBPKN>("KBPKN");
  add<KBPPKB>("KBPPKB");
  add<KRPPKRP>("KRPPKRP");
  // Set last, so built() reports true only once every rule is registered.
  built_ = true;
}

// Null means no value rule exists for this material. The registry keeps ownership, so the pointer
// must not outlive it.
const ValueEvaluator* EndgameRegistry::find_value(Key k) const {
  auto it = values_.find(k);
  return it == values_.end() ? nullptr : it->second.get();
}

// A separate map from the value rules: material such as KPK is found there and gives null here.
const ScalingEvaluator* EndgameRegistry::find_scaling(Key k) const {
  auto it = scalings_.find(k);
  return it == scalings_.end() ? nullptr : it->second.get();
}
