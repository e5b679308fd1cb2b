/*
 * Checks the bitboard layer against hand-written square sets and against a slow ray walker that
 * uses none of the attack tables. The BitboardTest fixture calls init_test_tables before each of
 * its tests, while the CoreTypes tests cover packed scores, move codes and the random generator
 * without that set-up. The fast slider lookups must reproduce what reference_slider finds for the
 * same occupancy.
 */
#include "board/bitboard.h"

#include <gtest/gtest.h>

#include "board_helpers.h"

namespace {

Bitboard squares(std::initializer_list<Square> list) {
  Bitboard b = 0;
  for (Square s : list) b |= 1ULL << s;
  return b;
}

// Slow reference for slider attacks: walk each direction square by square.
Bitboard reference_slider(PieceType t, Square s, Bitboard occupied) {
  static const int rook_dirs[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  static const int bishop_dirs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  Bitboard result = 0;
  for (const auto& d : t == Rook ? rook_dirs : bishop_dirs) {
    // The walk starts one step away, so the slider's own square is never in the result. A blocker
    // is added before the break, so it counts as attacked.
    int f = file_of(s) + d[0], r = rank_of(s) + d[1];
    for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += d[0], r += d[1]) {
      result |= 1ULL << make_square(f, r);
      if (occupied & (1ULL << make_square(f, r))) break;
    }
  }
  return result;
}

class BitboardTest : public ::testing::Test {
 protected:
  void SetUp() override { init_test_tables(); }
};

TEST_F(BitboardTest, StepAttacksAtTheEdges) {
  struct Case {
    const char* name;
    Bitboard actual, expected;
  };
  const Case cases[] = {
      {"knight a1", PieceAttacks[Knight][SqA1], squares({SqB3, SqC2})},
      {"knight h8", PieceAttacks[Knight][SqH8], squares({SqG6, SqF7})},
      {"knight d4", PieceAttacks[Knight][SqD4],
       squares({SqB3, SqB5, SqC2, SqC6, SqE2, SqE6, SqF3, SqF5})},
      {"king h8", PieceAttacks[King][SqH8], squares({SqG8, SqG7, SqH7})},
      {"king a1", PieceAttacks[King][SqA1], squares({SqA2, SqB1, SqB2})},
      {"white pawn a2", PawnCaptureSets[White][SqA2], squares({SqB3})},
      {"white pawn h2", PawnCaptureSets[White][SqH2], squares({SqG3})},
      {"black pawn h7", PawnCaptureSets[Black][SqH7], squares({SqG6})},
      {"black pawn a7", PawnCaptureSets[Black][SqA7], squares({SqB6})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
  // Pawns on their last rank have no capture squares, so these sets must be empty.
  for (Square s = SqA8; s <= SqH8; ++s) EXPECT_EQ(PawnCaptureSets[White][s], 0u);
  for (Square s = SqA1; s <= SqH1; ++s) EXPECT_EQ(PawnCaptureSets[Black][s], 0u);
  for (Square s = SqA1; s <= SqH8; ++s) {
    EXPECT_EQ(PieceAttacks[Pawn][s], 0u);
    EXPECT_EQ(PieceAttacks[0][s], 0u);
    EXPECT_EQ(PieceAttacks[7][s], 0u);
  }
}

TEST_F(BitboardTest, DistanceAndRings) {
  EXPECT_EQ(distance(SqA1, SqH8), 7);
  // Distance is the larger of the file and rank differences, here 1 and 2.
  EXPECT_EQ(distance(SqB2, SqC4), 2);
  EXPECT_EQ(DistanceRing[SqD4][0], squares({SqD4}));
  EXPECT_EQ(popcount(DistanceRing[SqD4][1]), 8);
  // Ring 7 around a1 is the h-file plus the eighth rank: 8 + 8 squares less the shared h8.
  EXPECT_EQ(popcount(DistanceRing[SqA1][7]), 15);
}

TEST_F(BitboardTest, LinesAndBetween) {
  // A line runs from edge to edge through both squares and is empty when they are equal or not
  // aligned; the between set leaves out both ends.
  EXPECT_EQ(LineMask[SqC1][SqE3], squares({SqC1, SqD2, SqE3, SqF4, SqG5, SqH6}));
  EXPECT_EQ(LineMask[SqA1][SqB3], 0u);
  EXPECT_EQ(LineMask[SqA1][SqA1], 0u);
  EXPECT_EQ(LineMask[SqA4][SqD4], rank_bits(3));
  EXPECT_EQ(BetweenMask[SqA1][SqA8], squares({SqA2, SqA3, SqA4, SqA5, SqA6, SqA7}));
  EXPECT_EQ(BetweenMask[SqA1][SqA2], 0u);
  EXPECT_EQ(BetweenMask[SqH1][SqA8], squares({SqG2, SqF3, SqE4, SqD5, SqC6, SqB7}));
  EXPECT_EQ(BetweenMask[SqA1][SqC2], 0u);
  EXPECT_TRUE(aligned(SqA1, SqC3, SqH8));
  EXPECT_FALSE(aligned(SqA1, SqC3, SqH7));
}

TEST_F(BitboardTest, MagicMasksAndShifts) {
  // Masks leave out the border square at the end of each ray: a rook on a1 has 6 + 6 relevant
  // squares, and the shift is 64 - 12 = 52.
  EXPECT_EQ(popcount(RookLookup[SqA1].mask), 12);
  EXPECT_EQ(RookLookup[SqA1].shift, 52u);
  EXPECT_EQ(popcount(RookLookup[SqD4].mask), 10);
  EXPECT_EQ(RookLookup[SqD4].shift, 54u);
  EXPECT_EQ(popcount(BishopLookup[SqA1].mask), 6);
  EXPECT_EQ(BishopLookup[SqA1].shift, 58u);
  // The attack blocks are dense: each square's block follows the previous one.
  for (Square s = SqA1; s < SqH8; ++s) {
    EXPECT_EQ(RookLookup[s + 1].attacks - RookLookup[s].attacks, 1 << popcount(RookLookup[s].mask));
    EXPECT_EQ(BishopLookup[s + 1].attacks - BishopLookup[s].attacks,
              1 << popcount(BishopLookup[s].mask));
  }
  // The pointer difference stops at the start of the h8 block, so that block's own size is added:
  // 2^12 = 4096 for the rook, 2^6 = 64 for the bishop.
  EXPECT_EQ(RookLookup[SqH8].attacks - RookLookup[SqA1].attacks + 4096, 102400);
  EXPECT_EQ(BishopLookup[SqH8].attacks - BishopLookup[SqA1].attacks + 64, 5248);
}

TEST_F(BitboardTest, RookStopsAtFirstPieceOfEitherColour) {
  Bitboard occupied = squares({SqD6, SqF4});
  EXPECT_EQ(rook_attacks(SqD4, occupied),
            squares({SqD5, SqD6, SqE4, SqF4, SqC4, SqB4, SqA4, SqD3, SqD2, SqD1}));
}

TEST_F(BitboardTest, MagicLookupsMatchReferenceOnRandomOccupancies) {
  TestRandom rng{12345};
  for (Square s = SqA1; s <= SqH8; ++s)
    for (int n = 0; n < 200; ++n) {
      // ANDing two random words leaves about a quarter of the bits set, some 16 occupied squares;
      // the fixed seed makes a failure repeatable.
      Bitboard occupied = rng.next() & rng.next();
      ASSERT_EQ(rook_attacks(s, occupied), reference_slider(Rook, s, occupied)) << s;
      ASSERT_EQ(bishop_attacks(s, occupied), reference_slider(Bishop, s, occupied)) << s;
      ASSERT_EQ(piece_attacks(Queen, s, occupied),
                reference_slider(Rook, s, occupied) | reference_slider(Bishop, s, occupied));
    }
}

// The stored multipliers are the ones the seeded search finds, and every
// subset of every mask reads the attack set of that occupancy, whichever
// lookup (bit extraction or multiplier) this build uses.
TEST_F(BitboardTest, StoredMultipliersAndEverySliderOccupancy) {
  for (PieceType t : {Rook, Bishop}) {
    const MagicEntry* lookup = t == Rook ? RookLookup : BishopLookup;
    for (Square s = SqA1; s <= SqH8; ++s) {
      ASSERT_EQ(lookup[s].magic, search_slider_multiplier(t, s)) << t << " " << s;
      Bitboard b = 0;
      do {
        // Corner bits outside the mask are added to show that the lookup ignores them.
        Bitboard outside = ~lookup[s].mask & 0x8100000000000081ULL;  // never relevant
        ASSERT_EQ(slider_attacks(t, s, b | outside), reference_slider(t, s, b | outside))
            << t << " " << s << " " << b;
        // Steps to the next subset of the mask and returns to 0 after the full mask: mask 5 gives
        // 0, 1, 4, 5. The loop tests at its end because the first subset is the empty one.
        b = (b - lookup[s].mask) & lookup[s].mask;
      } while (b);
    }
  }
}

TEST_F(BitboardTest, ShiftsDoNotWrap) {
  EXPECT_EQ(shift<East>(file_bits(7)), 0u);
  EXPECT_EQ(shift<West>(file_bits(0)), 0u);
  // With a1 = 0, h4 is 31, and a plain shift by 9 would wrap it to 40, which is a6.
  EXPECT_EQ(shift<NorthEast>(squares({SqH4, SqA4})), squares({SqB5}));
  EXPECT_EQ(shift<SouthWest>(squares({SqA4, SqH4})), squares({SqG3}));
  EXPECT_EQ(pawn_attacks_of_set(White, squares({SqA2, SqH2})), squares({SqB3, SqG3}));
  EXPECT_EQ(pawn_attacks_of_set(Black, squares({SqD5})), squares({SqC4, SqE4}));
}

TEST(CoreTypes, PackedScoresAndMoveCodes) {
  // A negative half must not disturb the other half when the two are unpacked.
  EXPECT_EQ(score_eg(pack_score(-5, 7)), 7);
  EXPECT_EQ(score_mg(pack_score(-5, 7)), -5);
  EXPECT_EQ(score_eg(pack_score(3, -2)), -2);
  EXPECT_EQ(score_mg(pack_score(3, -2)), 3);
  EXPECT_EQ(pack_score(1, 2) + pack_score(-4, -7), pack_score(-3, -5));
  // The code holds origin times 64 plus target, with e7 = 52 and e8 = 60. The promotion piece sets
  // the high part, from 0x4000 for a knight to 0x7000 for a queen.
  EXPECT_EQ(encode_promotion(SqE7, SqE8, Queen), 0x7000 + 52 * 64 + 60);
  EXPECT_EQ(encode_promotion(SqE7, SqE8, Knight), 0x4000 + 52 * 64 + 60);
  // The castling target is the rook's square: e1 = 4 to h1 = 7.
  EXPECT_EQ(encode_special(SqE1, SqH1, CastlingMove), 0xC000 + 4 * 64 + 7);
  EXPECT_EQ(promotion_type(encode_promotion(SqA2, SqA1, Rook)), Rook);
  EXPECT_FALSE(is_ok_move(NoMove));
  EXPECT_FALSE(is_ok_move(NullMove));
  EXPECT_TRUE(is_ok_move(encode_move(SqE2, SqE4)));
}

TEST(CoreTypes, PseudoRandomIsXorshiftStar) {
  PseudoRandom rng(1070372);
  uint64_t s = 1070372;
  // Only the output is multiplied; s itself carries on unmultiplied to the next round.
  for (int i = 0; i < 5; ++i) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    EXPECT_EQ(rng.next(), s * 0x2545F4914F6CDD1DULL);
  }
}

}  // namespace
