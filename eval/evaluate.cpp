#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <sstream>

#include "board/piece_values.h"
#include "eval/eval_bits.h"
#include "eval/eval_state.h"
#include "eval/material.h"
#include "eval/network.h"
#include "eval/pawns.h"

namespace {

// Packs a middle-game and an end-game number into one Score, so both halves are added, subtracted
// and multiplied in a single operation.
constexpr Score S(int mg, int eg) { return pack_score(mg, eg); }

// Rows of the trace table; 1..5 are the piece types and 6 the king.
enum Term : int {
  // Has to equal the king's index, because rows 1 to 5 are written with the piece type itself as
  // the index. The terms that are not pieces start at 8, clear of that range.
  TermKing = 6,
  TermMaterial = 8,
  TermImbalance,
  TermMobility,
  TermThreats,
  TermPassed,
  TermSpace,
  TermInitiative,
  TermTotal,
  TermCount
};

// The table of the last traced evaluation, for the "eval" command only.
Score EvalTrace[TermCount][2];
// Plain globals, not per thread: only the traced variant writes them, so searching threads never
// touch them, and two traces must not run at once.
TraceSummary LastTrace;

// Driver constants.
constexpr Value LazyThreshold = 1500;
// Added after the sign has been turned to the side to move, so it favours whoever is to move. The
// early returns leave it out.
constexpr Value Tempo = 28;
// Compared with the piece material of both sides together; below it the space term is zero.
constexpr int SpaceThreshold = 12222;

// King danger weights.
constexpr int KingAttackWeights[7] = {0, 0, 77, 55, 44, 10, 0};
constexpr int QueenSafeCheck = 780;
constexpr int RookSafeCheck = 1080;
constexpr int BishopSafeCheck = 635;
constexpr int KnightSafeCheck = 790;

// Mobility bonus by the number of reachable squares in the mobility area.
// clang-format off
constexpr Score MobilityBonus[7][28] = {
  {}, {},
  { S(-62,-81), S(-53,-56), S(-12,-30), S( -4,-14), S(  3,  8), S( 13, 15), // Knight
    S( 22, 23), S( 28, 27), S( 33, 33) },
  { S(-48,-59), S(-20,-23), S( 16, -3), S( 26, 13), S( 38, 24), S( 51, 42), // Bishop
    S( 55, 54), S( 63, 57), S( 63, 65), S( 68, 73), S( 81, 78), S( 81, 86),
    S( 91, 88), S( 98, 97) },
  { S(-58,-76), S(-27,-18), S(-15, 28), S(-10, 55), S( -5, 69), S( -2, 82), // Rook
    S(  9,112), S( 16,118), S( 30,132), S( 29,142), S( 32,155), S( 38,165),
    S( 46,166), S( 48,169), S( 58,171) },
  { S(-39,-36), S(-21,-15), S(  3,  8), S(  3, 18), S( 14, 34), S( 22, 54), // Queen
    S( 28, 61), S( 41, 73), S( 43, 79), S( 48, 92), S( 56, 94), S( 60,104),
    S( 60,113), S( 66,120), S( 67,123), S( 70,126), S( 71,133), S( 73,136),
    S( 79,140), S( 88,143), S( 88,148), S( 99,166), S(102,170), S(102,175),
    S(106,184), S(109,191), S(113,206), S(116,212) },
};
// clang-format on

// Piece terms; [0] unsupported, [1] supported by an own pawn.
constexpr Score KnightOutpost[2] = {S(36, 12), S(72, 24)};
constexpr Score BishopOutpost[2] = {S(18, 6), S(36, 12)};
constexpr Score KnightReachableOutpost[2] = {S(18, 6), S(36, 12)};
constexpr Score BishopReachableOutpost[2] = {S(9, 3), S(18, 6)};
constexpr Score MinorBehindPawn = S(18, 3);
// A cost per step between a minor piece and its own king: five steps away subtract S(35, 40).
constexpr Score KingProtector = S(7, 8);
constexpr Score BishopPawns = S(3, 7);
constexpr Score LongDiagonalBishop = S(45, 0);
constexpr Score CorneredBishop = S(50, 50);
constexpr Score RookOnPawn = S(10, 32);
constexpr Score RookOnFile[2] = {S(18, 7), S(44, 20)};  // enemy pawn on the file / no pawn
constexpr Score TrappedRook = S(47, 4);
constexpr Score WeakQueen = S(49, 15);
constexpr Score PawnlessFlank = S(17, 95);
constexpr Score FlankAttacks = S(8, 0);

// Threat terms, indexed by the attacked piece's type.
constexpr Score ThreatByMinor[7] = {0, S(0, 31), S(39, 42), S(57, 44), S(68, 112), S(62, 120), 0};
constexpr Score ThreatByRook[7] = {0, S(0, 24), S(38, 71), S(38, 61), S(0, 38), S(51, 38), 0};
constexpr Score ThreatByRank = S(13, 0);
constexpr Score ThreatByKing = S(24, 89);
constexpr Score Hanging = S(69, 36);
constexpr Score RestrictedPiece = S(7, 7);
constexpr Score WeakUnopposedPawn = S(12, 23);
constexpr Score ThreatByPawnPush = S(48, 39);
constexpr Score ThreatBySafePawn = S(173, 94);
constexpr Score KnightOnQueen = S(16, 12);
constexpr Score SliderOnQueen = S(59, 18);

// Passed pawns by relative rank and by file.
// clang-format off
constexpr Score PasserRankBonus[8] = {
  S(0, 0), S(5, 18), S(12, 23), S(10, 31), S(57, 62), S(163, 167), S(271, 250), S(0, 0) };
// Indexed by the real file, with equal values on mirrored files, so no flip by colour is needed.
// It is added after any halving of the passer's bonus.
constexpr Score PasserFileBonus[8] = {
  S(-1, 7), S(0, 9), S(-9, -8), S(-30, -14), S(-30, -14), S(-9, -8), S(0, 9), S(-1, 7) };
// clang-format on

constexpr Bitboard FileBits(int f) { return file_bits(f); }
// Files that count as the king's flank, by the king's file: a gives a-c, b and c give a-d, d and e
// give c-f, f and g give e-h, and h gives f-h.
constexpr Bitboard KingFlank[8] = {QueenSideFiles ^ FileBits(3),
                                   QueenSideFiles,
                                   QueenSideFiles,
                                   CentreFiles,
                                   CentreFiles,
                                   KingSideFiles,
                                   KingSideFiles,
                                   KingSideFiles ^ FileBits(4)};
// Five ranks for each side: White's camp is ranks 1 to 5 and Black's ranks 4 to 8, so the two
// overlap in the middle.
constexpr Bitboard Camp[2] = {~(rank_bits(5) | rank_bits(6) | rank_bits(7)),
                              ~(rank_bits(0) | rank_bits(1) | rank_bits(2))};

// The king's neighbours, widened to three ranks and three files when the king
// stands on its back rank or an edge file. Filled by the compiler, so
// init_side reads one entry instead of branching on the king's square.
struct KingRingTable {
  Bitboard rings[2][64];
  constexpr KingRingTable() : rings{} {
    for (Color c = White; c <= Black; ++c)
      for (Square k = 0; k < 64; ++k) {
        // The king's square is cut out before the widening, and the later shifts move away from
        // it, so it never enters its own ring. A white king on h1 starts with g1, g2 and h2, gains
        // g3 and h3 from the back-rank step, then f1, f2 and f3 from the edge step: eight squares,
        // as many as in the open board.
        const Bitboard b = SquareMask[k];
        const Bitboard row = b | shift<East>(b) | shift<West>(b);
        Bitboard ring = (row | shift<North>(row) | shift<South>(row)) & ~b;
        if (relative_rank_of(c, k) == 0) ring |= c == White ? ring << 8 : ring >> 8;
        if (file_of(k) == 7)
          ring |= shift<West>(ring);
        else if (file_of(k) == 0)
          ring |= shift<East>(ring);
        rings[c][k] = ring;
      }
  }
  // Returns a reference to one colour's row, so KingRings[Us][k] reads like a plain array without
  // copying 64 entries.
  constexpr const Bitboard (&operator[](Color c) const)[64] { return rings[c]; }
};
constexpr KingRingTable KingRings;

// Attack maps and king-attack counters of one evaluation. The constructor
// leaves the maps unset: init_side writes every field before any term reads
// it, and zeroing the record on each call would cost more than it saves.
struct EvalContext {
  EvalContext(const Position& p, const MaterialCacheEntry& me, PawnCacheEntry& pe)
      : pos(p), material(me), pawns(pe) {}

  const Position& pos;
  const MaterialCacheEntry& material;
  PawnCacheEntry& pawns;
  Bitboard mobility_area[2];
  Score mobility[2];
  // One map per piece type, plus the AllPieces slot with the union. The piece maps are complete
  // only after the piece loops have run for that colour.
  Bitboard attacked_by[2][8];
  // Squares covered by at least two of a side's units, except that two pawns covering the same
  // square do not count as two, since the pawn map is a plain union.
  Bitboard attacked_twice[2];
  Bitboard king_ring[2];
  // The three counters are indexed by the attacking side, not by the side whose king is under
  // attack; init_side for one colour therefore resets the counters of the other.
  int king_attackers_count[2];
  int king_attackers_weight[2];
  int king_attacks_count[2];
  // Diagonal and straight attacks of each side's last queen on the full
  // board, before any pin narrows them; the threats on a lone queen reuse them.
  Bitboard queen_diagonals[2];
  // With several queens, each overwrites the maps of the one before, so a reader must first check
  // that there is exactly one.
  Bitboard queen_lines[2];
};

// Positions without a state (tools, tests) use one private to the calling
// OS thread, whose optimism stays 0. Kept out of line so the search's path
// stays small.
[[gnu::noinline]] EvalState& state_of_this_os_thread() {
  thread_local std::unique_ptr<EvalState> own;
  if (!own) own = std::make_unique<EvalState>();
  return *own;
}

// The evaluation state of the position's thread; every search position has one.
inline EvalState& state_of(const Position& pos) {
  if (EvalState* state = pos.eval_state()) [[likely]]
    return *state;
  return state_of_this_os_thread();
}

// Cache hits are answered here; only a miss pays for the call that fills
// the slot.
const MaterialCacheEntry& material_entry(const Position& pos, EvalState& state) {
  const MaterialCacheEntry& e = state.material_cache[pos.material_key() & (MaterialCacheSize - 1)];
  return e.key == pos.material_key() ? e : lookup_material_entry(pos, state);
}
PawnCacheEntry& pawn_entry(const Position& pos, EvalState& state) {
  PawnCacheEntry& e = state.pawn_cache[pos.pawn_key() & (PawnCacheSize - 1)];
  return e.key == pos.pawn_key() ? e : lookup_pawn_entry(pos, state);
}

// Attack maps of pawns and king, the king ring and the mobility area.
template <Color Us>
void init_side(EvalContext& ctx) {
  constexpr Color Them = Us ^ 1;
  const Position& pos = ctx.pos;
  const Square k = pos.king_square(Us);
  const Bitboard our_pawns = pos.pieces(Us, Pawn);
  const Bitboard low_ranks =
      Us == White ? rank_bits(1) | rank_bits(2) : rank_bits(6) | rank_bits(5);

  // Pawns with any piece directly in front, or still on their side's second or third rank. Moving
  // the occupancy one rank back marks the blocked ones: a piece on e5 lands on e4 and meets a
  // white pawn there.
  const Bitboard stuck = our_pawns & (shift_down<Us>(pos.pieces()) | low_ranks);
  // Squares held by our own knights, bishops, rooks and freely moving pawns stay in the area, so
  // guarding them counts as mobility.
  ctx.mobility_area[Us] = ~(stuck | pos.pieces(Us, King, Queen) | ctx.pawns.pawn_attacks[Them]);
  ctx.mobility[Us] = 0;

  ctx.attacked_by[Us][King] = PieceAttacks[King][k];
  ctx.attacked_by[Us][Pawn] = ctx.pawns.pawn_attacks[Us];
  // The piece loops only OR into these maps and skip a type the side does not have, so each must
  // start empty.
  for (PieceType t = Knight; t <= Queen; ++t) ctx.attacked_by[Us][t] = 0;
  ctx.queen_diagonals[Us] = ctx.queen_lines[Us] = 0;
  ctx.attacked_by[Us][AllPieces] = ctx.attacked_by[Us][King] | ctx.attacked_by[Us][Pawn];
  ctx.attacked_twice[Us] = ctx.attacked_by[Us][King] & ctx.attacked_by[Us][Pawn];

  const Bitboard ring = KingRings[Us][k];
  // Counts ring squares hit by enemy pawns, not pawns: one pawn hitting two of them adds 2. The
  // weight starts at zero, so pawns alone add nothing to the product of count and weight in
  // king_safety.
  ctx.king_attackers_count[Them] = popcount(ring & ctx.pawns.pawn_attacks[Them]);
  const Bitboard double_pawn_attacks =
      Us == White ? shift<NorthEast>(our_pawns) & shift<NorthWest>(our_pawns)
                  : shift<SouthEast>(our_pawns) & shift<SouthWest>(our_pawns);
  // A square guarded by two of our pawns leaves the ring, such as g3 with white pawns on f2 and
  // h2. The pawn count above still uses the full ring.
  ctx.king_ring[Us] = ring & ~double_pawn_attacks;
  ctx.king_attackers_weight[Them] = ctx.king_attacks_count[Them] = 0;
}

// Outposts, bishop and rook specifics and weak queens, plus the attack maps
// and mobility of every piece of type Pt.
template <bool Trace, Color Us, PieceType Pt>
Score pieces(EvalContext& ctx) {
  // Needs init_side to have run for both colours, because it reads the enemy's king ring, king
  // attacks and pawn span and adds to counters that the enemy's init_side resets.
  constexpr Color Them = Us ^ 1;
  constexpr int Up = Us == White ? North : South;
  const Position& pos = ctx.pos;
  const Square k = pos.king_square(Us);
  const Bitboard outpost_ranks = Us == White ? rank_bits(3) | rank_bits(4) | rank_bits(5)
                                             : rank_bits(4) | rank_bits(3) | rank_bits(2);
  Score score = 0;

  const Square* list = pos.squares(make_piece(Us, Pt));
  for (int i = 0, n = pos.count(Us, Pt); i < n; ++i) {
    const Square s = list[i];

    // Attacks see through queens, and rooks through own rooks.
    Bitboard b;
    if constexpr (Pt == Queen) {
      ctx.queen_diagonals[Us] = bishop_attacks(s, pos.pieces());
      ctx.queen_lines[Us] = rook_attacks(s, pos.pieces());
      b = ctx.queen_diagonals[Us] | ctx.queen_lines[Us];
    } else {
      // Queens of both colours are transparent here, and our own rooks are too for a rook, so
      // doubled pieces support each other along a line. Enemy rooks still block.
      b = Pt == Knight ? PieceAttacks[Knight][s]
          : Pt == Bishop
              ? bishop_attacks(s, pos.pieces() ^ pos.pieces(Queen))
              : rook_attacks(s, pos.pieces() ^ pos.pieces(Queen) ^ pos.pieces(Us, Rook));
    }
    // A pinned piece keeps only the squares on the line through its king. For a knight that leaves
    // none, so it gets the zero-mobility entry S(-62, -81).
    if (pos.king_blockers(Us) & SquareMask[s]) b &= LineMask[k][s];

    // Must come before b joins the union below; afterwards every square of b would look attacked
    // twice.
    ctx.attacked_twice[Us] |= ctx.attacked_by[Us][AllPieces] & b;
    ctx.attacked_by[Us][Pt] |= b;
    ctx.attacked_by[Us][AllPieces] |= b;

    if (b & ctx.king_ring[Them]) {
      // A piece counts once however many ring squares it reaches. A knight and a rook give a count
      // of 2 and a weight of 77 + 44 = 121. The third counter takes only squares next to the king,
      // not the wider ring.
      ++ctx.king_attackers_count[Us];
      ctx.king_attackers_weight[Us] += KingAttackWeights[Pt];
      ctx.king_attacks_count[Us] += popcount(b & ctx.attacked_by[Them][King]);
    }

    // The table rows are as long as the largest possible count plus one: 9 entries for a knight,
    // 14 for a bishop, 15 for a rook and 28 for a queen.
    const int mob = popcount(b & ctx.mobility_area[Us]);
    ctx.mobility[Us] += MobilityBonus[Pt][mob];

    if (Pt == Knight || Pt == Bishop) {
      // Outposts: squares no enemy pawn can ever attack.
      const Bitboard outposts = outpost_ranks & ~ctx.pawns.attack_span[Them];
      // A minor piece that is not on an outpost but can move to one gets the smaller bonus, once,
      // however many such squares it reaches. One pawn-guarded square among them is enough for the
      // supported value.
      const Bitboard reachable = outposts & b & ~pos.pieces_of(Us);
      if (outposts & SquareMask[s]) {
        const bool supported = ctx.attacked_by[Us][Pawn] & SquareMask[s];
        score += Pt == Knight ? KnightOutpost[supported] : BishopOutpost[supported];
      } else if (reachable) {
        const bool supported = reachable & ctx.attacked_by[Us][Pawn];
        score +=
            Pt == Knight ? KnightReachableOutpost[supported] : BishopReachableOutpost[supported];
      }
      // The pawn in front may be of either colour.
      if (shift_down<Us>(pos.pieces(Pawn)) & SquareMask[s]) score += MinorBehindPawn;
      score -= KingProtector * distance(s, k);

      if (Pt == Bishop) {
        // Own pawns on the bishop's colour, worse when central pawns are blocked.
        const Bitboard blocked = pos.pieces(Us, Pawn) & shift_down<Us>(pos.pieces());
        // With four own pawns on the bishop's colour and two blocked pawns on files c to f, the
        // cost is S(3, 7) * 4 * 3 = S(36, 84). Blocked pawns count on either colour of square.
        score -= BishopPawns * ctx.pawns.pawns_on_colour_of(Us, s) *
                 (1 + popcount(blocked & CentreFiles));
        // Only pawns block this view. A bishop on g2 sees e4 and d5 unless a pawn on f3 or e4 cuts
        // the diagonal; one standing on e4 sees only d5 and gets nothing.
        if ((LongDiagonals & SquareMask[s]) &&
            more_than_one(bishop_attacks(s, pos.pieces(Pawn)) & CentreSquares))
          score += LongDiagonalBishop;

        // A Chess960 bishop in the corner behind its own pawn.
        if (pos.chess960() && (s == relative_square(Us, SqA1) || s == relative_square(Us, SqH1))) {
          // The diagonal step out of the corner, from a1 to b2 for White. With an own pawn on b2,
          // the cost is fourfold if b3 is occupied, double if an own pawn stands on c3, and single
          // otherwise.
          const int d = Up + (file_of(s) == 0 ? East : West);
          if (pos.piece_on(s + d) == make_piece(Us, Pawn))
            score -= !pos.empty(s + d + Up)                            ? CorneredBishop * 4
                     : pos.piece_on(s + d + d) == make_piece(Us, Pawn) ? CorneredBishop * 2
                                                                       : CorneredBishop;
        }
      }
    }

    if (Pt == Rook) {
      // From the fifth rank on, seen from our side. The attack table knows nothing of blockers, so
      // enemy pawns hidden behind other pieces on the rank or file count too.
      if (relative_rank_of(Us, s) >= 4)
        score += RookOnPawn * popcount(pos.pieces(Them, Pawn) & PieceAttacks[Rook][s]);

      if (ctx.pawns.file_without_own_pawn(Us, file_of(s))) {
        score += RookOnFile[ctx.pawns.file_without_own_pawn(Them, file_of(s))];
      } else if (mob < 4) {
        // A rook shut in by its own king, worse when castling cannot free it.
        const int kf = file_of(k), rf = file_of(s);
        // The rook stands between its king and the nearer edge, as with a king on g1 and a rook on
        // h1. The cost S(47, 4) doubles when can_castle is false.
        if ((kf < 4 && rf < kf) || (kf >= 4 && rf > kf))
          score -= TrappedRook * (1 + !pos.can_castle(castling_rights_of(Us)));
      }
    }

    if (Pt == Queen) {
      Bitboard pinners;
      if (pos.line_blockers(pos.pieces(Them, Rook, Bishop), s, pinners)) score -= WeakQueen;
    }
  }
  // Mobility is not part of this score; it gathers in the context and has its own row.
  if (Trace) EvalTrace[Pt][Us] = score;
  return score;
}

template <bool Trace, Color Us>
Score king_safety(EvalContext& ctx) {
  constexpr Color Them = Us ^ 1;
  const Position& pos = ctx.pos;
  const Square k = pos.king_square(Us);
  const Bitboard(&ours)[8] = ctx.attacked_by[Us];
  const Bitboard(&theirs)[8] = ctx.attacked_by[Them];

  // The shelter score is both the start of this term and an input to the danger below, so it has
  // to be known first.
  Score score = king_shelter(ctx.pawns, Us, pos);

  // Squares the enemy attacks that we defend at most with king or queen.
  const Bitboard weak =
      theirs[AllPieces] & ~ctx.attacked_twice[Us] & (~ours[AllPieces] | ours[King] | ours[Queen]);
  // Squares where an enemy piece could settle: free of its own pieces, and either not covered by
  // us or weak and covered twice by the enemy.
  const Bitboard safe =
      ~pos.pieces_of(Them) & (~ours[AllPieces] | (weak & ctx.attacked_twice[Them]));
  // The squares from which a rook or bishop would give check. Our own queen is left out of the
  // occupancy, so she does not count as a shield.
  const Bitboard b1 = rook_attacks(k, pos.pieces() ^ pos.pieces(Us, Queen));
  const Bitboard b2 = bishop_attacks(k, pos.pieces() ^ pos.pieces(Us, Queen));

  // Danger from the checks the enemy can give, safe ones weighing most.
  int danger = 0;
  Bitboard unsafe_checks = 0;
  // Each kind of check adds its weight once, however many squares allow it. Without a safe square,
  // the squares go to unsafe_checks, which weigh far less.
  const Bitboard rook_checks = b1 & theirs[Rook];
  if (rook_checks & safe)
    danger += RookSafeCheck;
  else
    unsafe_checks |= rook_checks;

  // Squares covered by our queen, or already giving a rook a safe check, are left out. Unsafe
  // queen checks are not recorded at all.
  const Bitboard queen_checks =
      (b1 | b2) & theirs[Queen] & safe & ~ours[Queen] & ~(rook_checks & safe);
  if (queen_checks) danger += QueenSafeCheck;

  const Bitboard bishop_checks = b2 & theirs[Bishop];
  if (bishop_checks & safe & ~queen_checks)
    danger += BishopSafeCheck;
  else
    unsafe_checks |= bishop_checks;

  const Bitboard knight_checks = PieceAttacks[Knight][k] & theirs[Knight];
  if (knight_checks & safe)
    danger += KnightSafeCheck;
  else
    unsafe_checks |= knight_checks;

  // Attacks on our half of the king's flank.
  const Bitboard camp_flank = KingFlank[file_of(k)] & Camp[Us];
  // A square attacked twice counts two, once in f1 and again in f2.
  const Bitboard f1 = theirs[AllPieces] & camp_flank;
  const Bitboard f2 = f1 & ctx.attacked_twice[Them];
  const int flank_attacks = popcount(f1) + popcount(f2);

  // Count 2 and weight 121 put 242 into the sum, and a missing enemy queen takes off 873. A strong
  // shelter lowers the danger: 80 in the middle game takes off 60. Only a positive total costs
  // anything, and its middle-game part grows with the square: a danger of 1280 costs 400 there and
  // 80 in the end game.
  danger += ctx.king_attackers_count[Them] * ctx.king_attackers_weight[Them] +
            69 * ctx.king_attacks_count[Them] + 185 * popcount(ctx.king_ring[Us] & weak) -
            100 * ((ours[Knight] & ours[King]) != 0) +
            150 * popcount(pos.king_blockers(Us) | (unsafe_checks & ctx.mobility_area[Them])) -
            873 * !pos.count(Them, Queen) - 6 * score_mg(score) / 8 +
            score_mg(ctx.mobility[Them] - ctx.mobility[Us]) - 25 +
            5 * flank_attacks * flank_attacks / 16;
  // Squared in 64 bits: crowded artificial positions can push danger past 46340.
  if (danger > 0) score -= pack_score(int(int64_t(danger) * danger / 4096), danger / 16);

  // Pawns of either colour on the flank's files avoid this cost.
  if (!(pos.pieces(Pawn) & KingFlank[file_of(k)])) score -= PawnlessFlank;
  score -= FlankAttacks * flank_attacks;

  if (Trace) EvalTrace[TermKing][Us] = score;
  return score;
}

// Threat values of the enemy pieces in b, with the rank bonus for non-pawns.
template <Color Them>
Score threats_on(const Position& pos, Bitboard b, const Score (&by_type)[7]) {
  Score score = 0;
  while (b) {
    const Square s = pop_lsb(b);
    const PieceType t = type_of(pos.piece_on(s));
    score += by_type[t];
    // The rank is counted from the owner's side, so a piece deep in our half is worth more to
    // attack. A black knight on e4 has relative rank 4 and gives us 52 on top of its type's value.
    if (t != Pawn) score += ThreatByRank * relative_rank_of(Them, s);
  }
  return score;
}

template <bool Trace, Color Us>
Score threats(const EvalContext& ctx) {
  constexpr Color Them = Us ^ 1;
  const Position& pos = ctx.pos;
  const Bitboard(&ours)[8] = ctx.attacked_by[Us];
  const Bitboard(&theirs)[8] = ctx.attacked_by[Them];
  Score score = 0;

  const Bitboard non_pawn_enemies = pos.pieces_of(Them) & ~pos.pieces(Pawn);
  // Held by a pawn, or covered twice while we do not cover it twice. Both the weak and the
  // defended sets below rest on this.
  const Bitboard strongly_protected =
      theirs[Pawn] | (ctx.attacked_twice[Them] & ~ctx.attacked_twice[Us]);
  const Bitboard defended = non_pawn_enemies & strongly_protected;
  const Bitboard weak = pos.pieces_of(Them) & ~strongly_protected & ours[AllPieces];

  // Attacks on defended or weak enemies, by the attacker's kind.
  if (defended | weak) {
    // Minor pieces earn a bonus against well-defended pieces as well as weak ones; rooks and the
    // king, below, only against weak ones.
    score +=
        threats_on<Them>(pos, (defended | weak) & (ours[Knight] | ours[Bishop]), ThreatByMinor);
    score += threats_on<Them>(pos, weak & ours[Rook], ThreatByRook);
    if (weak & ours[King]) score += ThreatByKing;
    // A weak enemy counts as hanging when nothing covers it, or when it is not a pawn and we
    // attack it twice.
    score += Hanging *
             popcount(weak & (~theirs[AllPieces] | (non_pawn_enemies & ctx.attacked_twice[Us])));
  }

  // Squares both sides contest that the enemy does not hold firmly.
  score += RestrictedPiece * popcount(theirs[AllPieces] & ~strongly_protected & ours[AllPieces]);

  if (pos.pieces(Us, Rook, Queen)) score += WeakUnopposedPawn * ctx.pawns.weak_unopposed[Them];

  // Safe pawn pushes that would attack an enemy piece.
  const Bitboard our_pawns = pos.pieces(Us, Pawn);
  const Bitboard third_rank = rank_bits(Us == White ? 2 : 5);
  Bitboard pushes = shift_up<Us>(our_pawns) & ~pos.pieces();
  // The double push starts from pawns that have just reached an empty third rank, so both squares
  // are known to be free: e2 to e3, then e4.
  pushes |= shift_up<Us>(pushes & third_rank) & ~pos.pieces();
  pushes &= ~theirs[Pawn] & (ours[AllPieces] | ~theirs[AllPieces]);
  // Counts the enemies hit, not the pushes, so a piece that two pushes would attack counts once.
  // Enemy pawns count here, unlike in the safe-pawn term below.
  score += ThreatByPawnPush * popcount(pawn_attacks_of_set<Us>(pushes) & pos.pieces_of(Them));

  const Bitboard safe_pawns = our_pawns & (ours[AllPieces] | ~theirs[AllPieces]);
  score += ThreatBySafePawn * popcount(pawn_attacks_of_set<Us>(safe_pawns) & non_pawn_enemies);

  // Squares from which our pieces could attack the lone enemy queen.
  if (pos.count(Them, Queen) == 1) {
    const Square q = pos.squares(make_piece(Them, Queen))[0];
    const Bitboard safe = ctx.mobility_area[Us] & ~strongly_protected;
    score += KnightOnQueen * popcount(ours[Knight] & PieceAttacks[Knight][q] & safe);
    // One of the two attacks is the slider's own, so the square must have a second one behind it
    // once the slider has moved there. The queen's maps ignore pins, since the question is where
    // she can be hit from.
    const Bitboard sliders =
        (ours[Bishop] & ctx.queen_diagonals[Them]) | (ours[Rook] & ctx.queen_lines[Them]);
    score += SliderOnQueen * popcount(sliders & safe & ctx.attacked_twice[Us]);
  }

  if (Trace) EvalTrace[TermThreats][Us] = score;
  return score;
}

template <bool Trace, Color Us>
Score passed(const EvalContext& ctx) {
  constexpr Color Them = Us ^ 1;
  constexpr int Up = Us == White ? North : South;
  const Position& pos = ctx.pos;
  const Square our_king = pos.king_square(Us), their_king = pos.king_square(Them);
  Score score = 0;

  for (Bitboard pp = ctx.pawns.passed_pawns[Us]; pp;) {
    const Square s = pop_lsb(pp);
    const int r = relative_rank_of(Us, s);
    const Square block = s + Up;
    // The halves are taken apart because king distance changes only the end game and the halving
    // works on each.
    int mg = score_mg(PasserRankBonus[r]), eg = score_eg(PasserRankBonus[r]);

    if (r > 2) {
      // Advanced passers: king proximity and how freely the pawn can run.
      const int w = (r - 2) * (r - 2) + 2;
      // The factor w is 3, 6, 11 and 18 for relative ranks 3 to 6. With the enemy king five or
      // more steps from the square ahead and ours one step away, this adds (25 - 2) * w, or 253 on
      // relative rank 5.
      eg += (5 * std::min(distance(block, their_king), 5) -
             2 * std::min(distance(block, our_king), 5)) *
            w;
      // On relative rank 6 the square ahead is already the last rank, and one step further would
      // leave the board.
      if (r != 6) eg -= std::min(distance(block + Up, our_king), 5) * w;

      if (pos.empty(block)) {
        const Bitboard to_queen = forward_file(Us, s);
        // Rooks and queens behind the pawn with a clear view of it. One of ours makes the whole
        // path count as defended; one of theirs makes the whole path unsafe.
        const Bitboard behind = forward_file(Them, s) & pos.pieces_by_types(Rook, Queen) &
                                rook_attacks(s, pos.pieces());
        const Bitboard defended =
            (behind & pos.pieces_of(Us)) ? to_queen : to_queen & ctx.attacked_by[Us][AllPieces];
        const Bitboard unsafe =
            (behind & pos.pieces_of(Them))
                ? to_queen
                : to_queen & (ctx.attacked_by[Them][AllPieces] | pos.pieces_of(Them));
        // 20 for a path with no unsafe square, 9 when at least the next square is safe, and 0
        // otherwise; full cover adds 6 and cover of the next square alone 4. The best case, 26 on
        // relative rank 5, adds 26 * 11 = 286 to both halves.
        int k = !unsafe ? 20 : !(unsafe & SquareMask[block]) ? 9 : 0;
        if (defended == to_queen)
          k += 6;
        else if (defended & SquareMask[block])
          k += 4;
        mg += k * w;
        eg += k * w;
      }
    }

    // Half the bonus when enemy pawns can still meet it or a pawn blocks the file.
    if ((pos.pieces(Them, Pawn) & passed_pawn_span(Us, block)) ||
        (pos.pieces(Pawn) & forward_file(Us, s))) {
      // Halves the rank bonus together with the king and path terms gathered above.
      mg /= 2;
      eg /= 2;
    }
    score += pack_score(mg, eg) + PasserFileBonus[file_of(s)];
  }
  if (Trace) EvalTrace[TermPassed][Us] = score;
  return score;
}

template <bool Trace, Color Us>
Score space(const EvalContext& ctx) {
  constexpr Color Them = Us ^ 1;
  const Position& pos = ctx.pos;
  if (pos.piece_material() < SpaceThreshold) {
    if (Trace) EvalTrace[TermSpace][Us] = 0;
    return 0;
  }
  // Twelve squares: files c to f on our second to fourth ranks.
  const Bitboard space_mask =
      CentreFiles & (Us == White ? rank_bits(1) | rank_bits(2) | rank_bits(3)
                                 : rank_bits(6) | rank_bits(5) | rank_bits(4));
  const Bitboard safe = space_mask & ~pos.pieces(Us, Pawn) & ~ctx.attacked_by[Them][Pawn];

  // Safe squares behind our own pawns count twice.
  Bitboard behind = pos.pieces(Us, Pawn);
  behind |= shift_down<Us>(behind);
  // The two shifts together reach three squares behind each pawn: a white pawn on e4 marks e4 and
  // e3 first, then e2 and e1.
  behind |= shift_down<Us>(shift_down<Us>(behind));

  const int bonus = popcount(safe) + popcount(behind & safe);
  const int open_files = popcount(unsigned(ctx.pawns.files_without_own_pawn[White] &
                                           ctx.pawns.files_without_own_pawn[Black] & 0xFF));
  // Many units and few open files make space matter more, since the weight is squared. With a
  // bonus of 14, 14 units and one open file, the weight is 12 and the term 14 * 144 / 16 = 126.
  const int weight = pos.count_of(Us) - 2 * open_files;
  const Score score = pack_score(bonus * weight * weight / 16, 0);
  if (Trace) EvalTrace[TermSpace][Us] = score;
  return score;
}

// End-game correction by how complex the position is; never flips the sign.
template <bool Trace>
Score initiative(const EvalContext& ctx, Value eg) {
  // Has to run after the other terms, because its limit is the end-game sum so far.
  const Position& pos = ctx.pos;
  const Square wk = pos.king_square(White), bk = pos.king_square(Black);
  // Positive when the kings are further apart in files than in ranks.
  const int outflanking = file_distance(wk, bk) - rank_distance(wk, bk);
  const bool both_flanks =
      (pos.pieces(Pawn) & QueenSideFiles) && (pos.pieces(Pawn) & KingSideFiles);
  const int complexity = 9 * outflanking + 11 * popcount(pos.pieces(Pawn)) +
                         9 * ctx.pawns.asymmetry + 18 * both_flanks + 49 * !pos.piece_material() -
                         121;
  // Kings on e1 and e8, ten pawns on both flanks, no asymmetry and pieces left give -63 + 110 + 18
  // - 121 = -56. An end-game value of 100 then drops to 44, and one of 30 stops at 0. A value of 0
  // is left alone, because its sign factor is 0.
  const int v = std::max(complexity, -std::abs(eg));
  const Score adjustment = pack_score(0, ((eg > 0) - (eg < 0)) * v);
  if (Trace) EvalTrace[TermInitiative][White] = adjustment;
  return adjustment;
}

ScaleFactor scale_factor(const EvalContext& ctx, Value eg) {
  const Position& pos = ctx.pos;
  // An even end game counts Black as the strong side, which does no harm because the factor then
  // multiplies zero.
  const Color strong = eg > 0 ? White : Black;
  ScaleFactor sf = entry_scale_factor(ctx.material, pos, strong);
  // A verdict from the material entry wins over the general rules below.
  if (sf != ScaleNormal) return sf;

  const bool opposite_bishops =
      pos.count(White, Bishop) == 1 && pos.count(Black, Bishop) == 1 &&
      opposite_colours(pos.squares(WhiteBishop)[0], pos.squares(BlackBishop)[0]);
  // The blend divides by 64, so two pawns on the strong side give 54 and keep 54/64 of the
  // end-game half.
  if (!opposite_bishops) return std::min(40 + 7 * pos.count(strong, Pawn), int(ScaleNormal));
  if (pos.piece_material(White) == BishopValueMg && pos.piece_material(Black) == BishopValueMg)
    return 8 + 4 * ctx.pawns.asymmetry;
  // Opposite bishops with other pieces still on the board: each pawn adds only 2, so four pawns
  // give 48, three quarters.
  return std::min(40 + 2 * pos.count(strong, Pawn), int(ScaleNormal));
}

template <bool Trace>
Value evaluate_position(const Position& pos) {
  EvalState& state = state_of(pos);
  const MaterialCacheEntry& me = material_entry(pos, state);
  if (me.has_value_evaluator()) return me.evaluate(pos);

  PawnCacheEntry& pe = pawn_entry(pos, state);
  Score score = pos.square_score() + me.imbalance_score() + state.optimism +
                pe.structure_score[White] - pe.structure_score[Black];

  // The cached terms alone may already decide.
  const Value lazy = (score_mg(score) + score_eg(score)) / 2;
  if (std::abs(lazy) > LazyThreshold) return pos.side_to_move() == White ? lazy : -lazy;

  if (Trace) {
    EvalTrace[TermMaterial][White] = pos.square_score();
    EvalTrace[TermImbalance][White] = me.imbalance_score();
    EvalTrace[Pawn][White] = pe.structure_score[White];
    EvalTrace[Pawn][Black] = pe.structure_score[Black];
  }

  EvalContext ctx(pos, me, pe);
  init_side<White>(ctx);
  init_side<Black>(ctx);

  score += pieces<Trace, White, Knight>(ctx) - pieces<Trace, Black, Knight>(ctx);
  score += pieces<Trace, White, Bishop>(ctx) - pieces<Trace, Black, Bishop>(ctx);
  score += pieces<Trace, White, Rook>(ctx) - pieces<Trace, Black, Rook>(ctx);
  score += pieces<Trace, White, Queen>(ctx) - pieces<Trace, Black, Queen>(ctx);
  score += ctx.mobility[White] - ctx.mobility[Black];

  // These read the complete attack maps of both sides.
  score += king_safety<Trace, White>(ctx) - king_safety<Trace, Black>(ctx);
  score += threats<Trace, White>(ctx) - threats<Trace, Black>(ctx);
  score += passed<Trace, White>(ctx) - passed<Trace, Black>(ctx);
  score += space<Trace, White>(ctx) - space<Trace, Black>(ctx);
  score += initiative<Trace>(ctx, score_eg(score));

  // Blend the halves by the game phase, scaling the end game.
  const int phase = me.game_phase;
  const ScaleFactor sf = scale_factor(ctx, score_eg(score));
  const Value v = static_cast<Value>(
      (int64_t(score_mg(score)) * phase + int64_t(sf) * (128 - phase) * score_eg(score) / 64) /
      128);

  if (Trace) {
    EvalTrace[TermMobility][White] = ctx.mobility[White];
    EvalTrace[TermMobility][Black] = ctx.mobility[Black];
    EvalTrace[TermTotal][White] = score;
    LastTrace = {score, phase, sf};
  }
  return (pos.side_to_move() == White ? v : -v) + Tempo;
}

// One score as two pawn-unit numbers.
void write_score(std::ostream& out, Score s) {
  // Both halves are divided by the end-game pawn value, so the columns share one unit.
  out << std::setw(5) << double(score_mg(s)) / PawnValueEg << " " << std::setw(5)
      << double(score_eg(s)) / PawnValueEg;
}

void write_row(std::ostream& out, const char* label, int term) {
  // These terms are stored as one White-minus-Black score in the White slot. Their Black slot
  // stays zero, so the difference printed in the last column is the term itself.
  const bool single =
      term == TermMaterial || term == TermImbalance || term == TermInitiative || term == TermTotal;
  out << label;
  if (single) {
    out << " ----  ---- |  ----  ----";
  } else {
    write_score(out, EvalTrace[term][White]);
    out << " | ";
    write_score(out, EvalTrace[term][Black]);
  }
  out << " | ";
  write_score(out, EvalTrace[term][White] - EvalTrace[term][Black]);
  out << "\n";
}

// The network's score in centipawns, as the file's arithmetic defines it.
int network_score(const Position& pos, EvalState& state, const Network& network) {
  const int16_t* accumulators = position_accumulators(pos, state.accumulators, network);
  return network_centipawns(network_output(network, accumulators, pos.side_to_move()));
}

// The network's centipawns in the engine's units (PawnValueEg to a pawn, so
// that "score cp" reads as the network's), plus the optimism, damped toward
// zero as the fifty-move count grows, and inside the known-win bounds. The
// endgames with an evaluator of their own keep its verdict: the network has
// no notion of driving a lone king into a corner.
Value network_evaluation(const Position& pos, const Network& network) {
  EvalState& state = state_of(pos);
  const MaterialCacheEntry& me = material_entry(pos, state);
  if (me.has_value_evaluator()) return me.evaluate(pos);

  const Score optimism = pos.side_to_move() == White ? state.optimism : -state.optimism;
  int64_t v = int64_t(network_score(pos, state, network)) * PawnValueEg / 100 +
              (score_mg(optimism) + score_eg(optimism)) / 2;
  v = v * (200 - std::min(pos.halfmove_clock(), 100)) / 200;
  return Value(std::clamp<int64_t>(v, -KnownWinValue + 1, KnownWinValue - 1));
}

// A centipawn figure as the trace prints it: with its sign unless zero.
std::string signed_text(int v) { return (v > 0 ? "+" : "") + std::to_string(v); }

}  // namespace

Value evaluate(const Position& pos) {
  if (network_in_use()) return network_evaluation(pos, *active_network());
  return evaluate_position<false>(pos);
}

std::string trace_network(const Position& pos) {
  const Network* network = active_network();
  if (!network) return "No network is loaded\n";
  EvalState& state = state_of(pos);
  state.optimism = 0;
  const Value v = network_evaluation(pos, *network);
  std::ostringstream out;
  out << std::showpoint << std::fixed << std::setprecision(2);
  out << "Network evaluation: " << signed_text(network_score(pos, state, *network))
      << " cp (side to move)\n"
      << "Network: " << active_network_name() << ", " << NetworkInputs << " x 2 -> "
      << network->hidden << " x 2 -> 1, " << network_kernels_name() << " kernels\n"
      << "Evaluation used by the search: "
      << double(pos.side_to_move() == White ? v : -v) / PawnValueEg << " (white side)\n";
  return out.str();
}

// Hands back the values of the last completed blend; after a trace that returned early they are
// still the reset ones.
TraceSummary last_trace_summary() { return LastTrace; }

std::string trace_evaluation(const Position& pos) {
  for (auto& row : EvalTrace) row[White] = row[Black] = 0;
  LastTrace = {0, 0, ScaleNone};
  state_of(pos).optimism = 0;

  Value v = evaluate_position<true>(pos);
  v = pos.side_to_move() == White ? v : -v;

  std::ostringstream out;
  out << std::showpoint << std::fixed << std::setprecision(2);
  out << "     Term    |    White    |    Black    |    Total   \n"
      << "             |   MG    EG  |   MG    EG  |   MG    EG \n"
      << " ------------+-------------+-------------+------------\n";
  write_row(out, "    Material | ", TermMaterial);
  write_row(out, "   Imbalance | ", TermImbalance);
  write_row(out, "       Pawns | ", Pawn);
  write_row(out, "     Knights | ", Knight);
  write_row(out, "     Bishops | ", Bishop);
  write_row(out, "       Rooks | ", Rook);
  write_row(out, "      Queens | ", Queen);
  write_row(out, "    Mobility | ", TermMobility);
  write_row(out, " King safety | ", TermKing);
  write_row(out, "     Threats | ", TermThreats);
  write_row(out, "      Passed | ", TermPassed);
  write_row(out, "       Space | ", TermSpace);
  write_row(out, "  Initiative | ", TermInitiative);
  out << " ------------+-------------+-------------+------------\n";
  write_row(out, "       Total | ", TermTotal);
  out << "\nTotal evaluation: " << double(v) / PawnValueEg << " (white side)\n";
  return out.str();
}
