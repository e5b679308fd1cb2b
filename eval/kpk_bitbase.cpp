#include "eval/kpk_bitbase.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/bitboard.h"

namespace {

// Index layout: bits 0-5 strong king, 6-11 weak king, 12 side to move,
// 13-14 pawn file a..d, 15-17 six minus the pawn's rank index (ranks 2..7).
constexpr int KpkIndexCount = 2 * 24 * 64 * 64;

uint32_t KpkBitbase[KpkIndexCount / 32];

enum : uint8_t { Invalid = 0, Unknown = 1, Draw = 2, Win = 4 };

unsigned kpk_index(Color stm, Square weak_king, Square strong_king, Square pawn) {
  return unsigned(strong_king) | unsigned(weak_king) << 6 | unsigned(stm) << 12 |
         unsigned(file_of(pawn)) << 13 | unsigned(6 - rank_of(pawn)) << 15;
}

struct KpkPosition {
  Color stm;
  Square strong_king, weak_king, pawn;
};

KpkPosition decode(unsigned idx) {
  return {Color((idx >> 12) & 1), Square(idx & 63), Square((idx >> 6) & 63),
          make_square((idx >> 13) & 3, 6 - int((idx >> 15) & 7))};
}

// Classification before any search: illegal placements, immediate draws
// (stalemate, pawn lost) and immediate promotions.
uint8_t classify(const KpkPosition& p) {
  const Square push = p.pawn + North;
  if (p.strong_king == p.pawn || p.weak_king == p.pawn || distance(p.strong_king, p.weak_king) <= 1)
    return Invalid;
  if (p.stm == Black) {
    const Bitboard guarded = PieceAttacks[King][p.strong_king] | PawnCaptureSets[White][p.pawn];
    if (!(PieceAttacks[King][p.weak_king] & ~guarded)) return Draw;
    if (PieceAttacks[King][p.weak_king] & SquareMask[p.pawn] & ~PieceAttacks[King][p.strong_king])
      return Draw;
    return Unknown;
  }
  if (PawnCaptureSets[White][p.pawn] & SquareMask[p.weak_king]) return Invalid;
  if (rank_of(p.pawn) == 6 && p.strong_king != push &&
      (distance(p.weak_king, push) > 1 || distance(p.strong_king, push) == 1))
    return Win;
  return Unknown;
}

// The king's neighbours of each square, padded up to eight with a step to
// the table's spare Invalid entry: a position's successors are then read in
// a fixed number of steps, with no loop whose length depends on the square.
constexpr uint8_t NoStep = 64;
constexpr unsigned SpareIndex = KpkIndexCount;
using KingSteps = uint8_t[64][8];

void fill_king_steps(KingSteps& steps) {
  for (Square s = 0; s < 64; ++s) {
    int n = 0;
    for (Bitboard b = PieceAttacks[King][s]; b;) steps[s][n++] = uint8_t(pop_lsb(b));
    while (n < 8) steps[s][n++] = NoStep;
  }
}

// Result of an unknown position from the results of its successors. A
// successor's index differs from idx only in the side to move and in the
// moving king's field (or the pawn's, which counts down as the pawn advances).
uint8_t resolve(unsigned idx, const std::vector<uint8_t>& db, const KingSteps& steps) {
  constexpr unsigned Turn = 1u << 12, StrongKingBits = 63u, WeakKingBits = 63u << 6;
  const unsigned next = idx ^ Turn;
  uint8_t r = Invalid;
  if (idx & Turn) {  // the weak side to move
    const unsigned base = next & ~WeakKingBits;
    for (const uint8_t to : steps[(idx >> 6) & 63])
      r |= db[to == NoStep ? SpareIndex : base | unsigned(to) << 6];
    return r & Draw ? Draw : r & Unknown ? Unknown : Win;
  }
  const unsigned base = next & ~StrongKingBits;
  for (const uint8_t to : steps[idx & 63]) r |= db[to == NoStep ? SpareIndex : base | to];
  const KpkPosition p = decode(idx);
  if (rank_of(p.pawn) < 6) {
    const Square push = p.pawn + North;
    r |= db[next - (1u << 15)];
    if (rank_of(p.pawn) == 1 && push != p.strong_king && push != p.weak_king)
      r |= db[next - (2u << 15)];
  }
  return r & Win ? Win : r & Unknown ? Unknown : Draw;
}

void build_kpk_bitbase() {
  std::vector<uint8_t> db(KpkIndexCount + 1, Invalid);
  for (unsigned idx = 0; idx < KpkIndexCount; ++idx) db[idx] = classify(decode(idx));
  KingSteps steps;
  fill_king_steps(steps);

  // Propagate results backwards until nothing changes, one pawn square at a
  // time: a position's successors keep its pawn square or push the pawn, and
  // the squares further up come first in the index, so each block of one
  // pawn square only waits for its own kings' moves.
  // Each pass visits only the block's positions still unknown.
  constexpr unsigned BlockSize = 2 * 64 * 64;
  std::vector<unsigned> unknown;
  unknown.reserve(BlockSize);
  for (unsigned block = 0; block < KpkIndexCount; block += BlockSize) {
    unknown.clear();
    for (unsigned idx = block; idx < block + BlockSize; ++idx)
      if (db[idx] == Unknown) unknown.push_back(idx);
    for (size_t before = 0; before != unknown.size();) {
      before = unknown.size();
      size_t kept = 0;
      for (unsigned idx : unknown)
        if ((db[idx] = resolve(idx, db, steps)) == Unknown) unknown[kept++] = idx;
      unknown.resize(kept);
    }
  }

  for (auto& w : KpkBitbase) w = 0;
  for (unsigned idx = 0; idx < KpkIndexCount; ++idx)
    if (db[idx] == Win) KpkBitbase[idx / 32] |= 1u << (idx % 32);
}

}  // namespace

// Built at start-up, before any search, so that no timed search pays for it;
// a probe from code that skipped start-up (a tool, a test) builds it itself.
// The static's guard makes the build happen once even when several threads
// ask at the same moment.
void init_kpk_bitbase() {
  static const bool built = (build_kpk_bitbase(), true);
  (void)built;
}

bool kpk_is_win(Square strong_king, Square pawn, Square weak_king, Color stm) {
  if (!is_ok_square(strong_king) || !is_ok_square(weak_king) || !is_ok_square(pawn) ||
      file_of(pawn) > 3 || rank_of(pawn) < 1 || rank_of(pawn) > 6 || (stm & ~1))
    return false;
  init_kpk_bitbase();
  const unsigned idx = kpk_index(stm, weak_king, strong_king, pawn);
  return (KpkBitbase[idx / 32] >> (idx % 32)) & 1;
}
