/*
 * Checks the order and completeness of the moves that MoveSelector hands out one at a time, with
 * main search, quiescence and ProbCut each reached through a constructor of its own. A test sets
 * up a position and zeroed history tables, builds a selector, drains it until NoMove and compares
 * the sequence with one worked out by hand or by a plain reference. Tables are filled before the
 * selector is built and must outlive it, since it is given pointers into them. The last test
 * repeats the check over a pool of positions with random inputs.
 */
#include "board/move_selector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "board/history.h"
#include "board/notation.h"
#include "board_helpers.h"

namespace {

// One set of history tables, as a search thread owns them.
struct Histories {
  QuietHistory quiet;
  CaptureHistory capture;
  MovePairHistory pairs;
  // Points into pairs of the same object, so a copied Histories would still refer to the tables of
  // its source. fresh_histories keeps the object on the heap, where its address does not change.
  const PieceSquareHistory* continuation[6];

  // The memset has to come before the loop, or it would wipe the pointers just set. Slots 0, 1, 3
  // and 5 share one slice, pairs[0][0], so a test that writes there changes four slots at once;
  // slots 2 and 4 stay null.
  Histories() {
    std::memset(this, 0, sizeof(*this));
    for (int i : {0, 1, 3, 5}) continuation[i] = &pairs[0][0];
  }
};

std::unique_ptr<Histories> fresh_histories() { return std::make_unique<Histories>(); }

Move text_move(const Position& pos, const char* text) { return move_from_text(pos, text); }

// Passes the same skip_quiets on each call and stops at the first NoMove. The selector is used up
// afterwards, so a test that also looks at stage() does so before draining.
std::vector<Move> drain(MoveSelector& selector, bool skip_quiets = false) {
  std::vector<Move> out;
  for (Move m; (m = selector.next_candidate(skip_quiets)) != NoMove;) out.push_back(m);
  return out;
}

std::vector<Move> main_sequence(const Position& pos, const Histories& h, Move tt_move, Depth depth,
                                Move counter, const Move killers[2]) {
  MoveSelector selector(pos, tt_move, depth, &h.quiet, &h.capture, h.continuation, counter,
                        killers);
  return drain(selector);
}

// The Square as last argument picks the quiescence constructor, where main_sequence picks the
// main-search one with a counter move and killers. Tests without a recapture square pass NoSquare.
std::vector<Move> quiescence_sequence(const Position& pos, const Histories& h, Move tt_move,
                                      Depth depth, Square recapture) {
  MoveSelector selector(pos, tt_move, depth, &h.quiet, &h.capture, h.continuation, recapture);
  return drain(selector);
}

int occurrences(const std::vector<Move>& moves, Move m) {
  return static_cast<int>(std::count(moves.begin(), moves.end(), m));
}

}  // namespace

TEST(HistoryUpdate, StaysBoundedByTheDivisor) {
  // Adding 10000 twice would give 20000, past the divisor. With a divisor of 10692 the pull back
  // is 10000 * 10000 / 10692 = 9352, which leaves 10648. The second case starts at the negative
  // bound and pushes further down, and must stay put.
  int16_t entry = 10000;
  history_update(entry, 10000, QuietHistoryDivisor);
  EXPECT_EQ(entry, 10648);
  entry = -29952;
  history_update(entry, -29952, PairHistoryDivisor);
  EXPECT_EQ(entry, -29952);
}

TEST(MoveSelector, TtMoveThatIsNotPseudoLegalIsNeverReturned) {
  Game g;
  auto h = fresh_histories();
  // A pawn cannot go three squares, so the selector must open at the capture stage and not offer
  // this move first. The 20 moves expected are the 16 pawn and 4 knight moves of the start
  // position.
  Move bogus = encode_move(SqE2, SqE5);
  Move killers[2] = {NoMove, NoMove};
  MoveSelector selector(g.pos, bogus, 5, &h->quiet, &h->capture, h->continuation, NoMove, killers);
  EXPECT_EQ(selector.stage(), MainGenCaptures);
  std::vector<Move> moves = drain(selector);
  EXPECT_EQ(occurrences(moves, bogus), 0);
  EXPECT_EQ(moves.size(), 20u);
}

TEST(MoveSelector, DeepQuiescenceOnlyRecaptures) {
  // White has two captures here, exd5 and Rxa4, and just the first lands on the recapture square
  // d5.
  Game g("4k3/8/8/3p4/n3P3/8/8/R3K3 w - - 0 1");
  ASSERT_TRUE(g.ok);
  auto h = fresh_histories();
  Move exd5 = text_move(g.pos, "e4d5"), rxa4 = text_move(g.pos, "a1a4");
  // At depth -5 a tt move that goes elsewhere is dropped, and one that is the recapture comes
  // once, not again from the generated captures. One ply shallower, at -4, the square no longer
  // matters and the tt move leads.
  EXPECT_EQ(quiescence_sequence(g.pos, *h, rxa4, -5, SqD5), std::vector<Move>{exd5});
  EXPECT_EQ(quiescence_sequence(g.pos, *h, exd5, -5, SqD5), std::vector<Move>{exd5});
  std::vector<Move> shallow = quiescence_sequence(g.pos, *h, rxa4, -4, SqD5);
  EXPECT_EQ(shallow, (std::vector<Move>{rxa4, exd5}));
}

TEST(MoveSelector, QuietChecksOnlyAtTheFirstQuiescencePly) {
  // exd5 is the one capture, and Ra8 is a quiet check along the open eighth rank. Depth 0 must
  // yield both, the capture first; depth -1 must yield the capture alone.
  Game g("4k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1");
  ASSERT_TRUE(g.ok);
  auto h = fresh_histories();
  Move exd5 = text_move(g.pos, "e4d5"), ra8 = text_move(g.pos, "a1a8");
  std::vector<Move> first = quiescence_sequence(g.pos, *h, NoMove, 0, NoSquare);
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0], exd5);
  EXPECT_EQ(occurrences(first, ra8), 1);
  EXPECT_EQ(quiescence_sequence(g.pos, *h, NoMove, -1, NoSquare), std::vector<Move>{exd5});
}

TEST(MoveSelector, CounterMoveEqualToAKillerComesOnce) {
  Game g;
  auto h = fresh_histories();
  Move nf3 = text_move(g.pos, "g1f3"), nc3 = text_move(g.pos, "b1c3");
  // The counter move is set to each killer in turn. Without a check against both killers, one
  // knight move would come twice and the total would be 21 instead of 20.
  for (Move counter : {nf3, nc3}) {
    Move killers[2] = {nf3, nc3};
    std::vector<Move> moves = main_sequence(g.pos, *h, NoMove, 4, counter, killers);
    ASSERT_EQ(moves.size(), 20u);
    EXPECT_EQ(moves[0], nf3);
    EXPECT_EQ(moves[1], nc3);
    EXPECT_EQ(occurrences(moves, nf3), 1);
    EXPECT_EQ(occurrences(moves, nc3), 1);
  }
}

TEST(MoveSelector, RefutationsThatCaptureOrAreIllegalAreLeftOut) {
  // The pawn on d5 is guarded by e6, so Qxd5 gives a queen for a pawn. As a killer it must be
  // passed over because it captures, and still turn up once among the losing captures. The other
  // killer and the counter move start from empty squares, so they must not come at all.
  Game g("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
  ASSERT_TRUE(g.ok);
  auto h = fresh_histories();
  Move qxd5 = text_move(g.pos, "d1d5");
  Move killers[2] = {qxd5, encode_move(SqA7, SqA8)};
  std::vector<Move> moves = main_sequence(g.pos, *h, NoMove, 4, encode_move(SqH1, SqH8), killers);
  EXPECT_EQ(occurrences(moves, qxd5), 1);
  EXPECT_EQ(moves.back(), qxd5);  // a losing capture comes last
  EXPECT_EQ(occurrences(moves, encode_move(SqA7, SqA8)), 0);
}

TEST(MoveSelector, SkippingQuietsGoesOnToTheBadCaptures) {
  Game g("4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1");
  ASSERT_TRUE(g.ok);
  auto h = fresh_histories();
  Move killers[2] = {NoMove, NoMove};
  MoveSelector selector(g.pos, NoMove, 4, &h->quiet, &h->capture, h->continuation, NoMove, killers);
  // The one capture on the board loses material, so the first move out is a quiet one. The flag
  // may change between calls: once it is true, the quiets still waiting are passed over, the
  // losing capture comes next, and then the selector is empty.
  Move first = selector.next_candidate(false);
  EXPECT_FALSE(g.pos.is_capture(first));
  EXPECT_EQ(selector.next_candidate(true), text_move(g.pos, "d1d5"));
  EXPECT_EQ(selector.next_candidate(true), NoMove);
}

TEST(MoveSelector, QuietEvasionsComeAfterCapturingEvasions) {
  // The queen on d2 gives check and can be taken by the knight or by the king, while the king also
  // has a quiet step such as f1. That makes the three moves the size check below asks for.
  Game g("4k3/8/8/8/8/8/3q4/1N2K3 w - - 0 1");
  ASSERT_TRUE(g.ok);
  auto h = fresh_histories();
  // Whatever the histories say about the quiet king moves.
  for (auto& row : h->quiet)
    for (int16_t& v : row) v = QuietHistoryDivisor;
  // All the continuation pointers that are set refer to this slice, so filling it lifts each quiet
  // move as far as bounded histories can. The captures must still come first.
  for (auto& row : h->pairs[0][0])
    for (int16_t& v : row) v = PairHistoryDivisor;
  Move killers[2] = {NoMove, NoMove};
  std::vector<Move> moves = main_sequence(g.pos, *h, NoMove, 4, NoMove, killers);
  ASSERT_GE(moves.size(), 3u);
  EXPECT_TRUE(g.pos.is_capture(moves[0]));
  EXPECT_TRUE(g.pos.is_capture(moves[1]));
  for (size_t i = 2; i < moves.size(); ++i) EXPECT_FALSE(g.pos.is_capture(moves[i]));
  // Least valuable attacker first.
  EXPECT_EQ(moves[0], text_move(g.pos, "b1d2"));
}

TEST(MoveSelector, ProbCutKeepsOnlyCapturesAboveTheThreshold) {
  // Qxd5 loses the queen to the e6 pawn, while Rxh5 wins an unguarded rook. The pawn on f3 blocks
  // the queen's own way to h5, so one capture is left that meets the threshold of 0.
  Game g("4k3/8/4p3/3p3r/8/5P2/8/3QK2R w - - 0 1");
  ASSERT_TRUE(g.ok);
  auto h = fresh_histories();
  Move qxd5 = text_move(g.pos, "d1d5"), rxh5 = text_move(g.pos, "h1h5");
  // A tt move below the threshold is left out altogether, neither first nor later among the
  // captures. One that meets it is returned in the hash-move stage and must not be repeated.
  MoveSelector with_tt(g.pos, qxd5, 0, &h->capture);
  EXPECT_EQ(drain(with_tt), std::vector<Move>{rxh5});
  MoveSelector good_tt(g.pos, rxh5, 0, &h->capture);
  EXPECT_EQ(good_tt.stage(), ProbCutHashMove);
  EXPECT_EQ(drain(good_tt), std::vector<Move>{rxh5});
}

// Over many positions, with random histories, tt moves, killers and counter
// moves (legal or not), every legal move comes exactly once and nothing the
// generators would not produce comes at all.
// Quiets at or above -4000 * depth come first, highest first and equal
// values in generation order (the first generated always among them); the
// rest follow. Ties and values above the first generated move's take the
// sort's two paths.
TEST(MoveSelector, QuietsAboveTheLimitComeHighestFirstTiesInGenerationOrder) {
  Game g;
  auto h = fresh_histories();
  // This local array hides the helper function of the same name that later tests call. Its order
  // is the generation order that decides ties.
  ScoredMove generated[MoveBufferCapacity];
  const int n = static_cast<int>(generate(GenKind::Quiets, g.pos, generated) - generated);
  ASSERT_EQ(n, 20);
  // The list is used twice over the 20 moves, so each value occurs on at least two of them. -4000
  // sits exactly on the limit for depth 1 and belongs to the front; -4001 just misses it.
  const int16_t values[] = {-6000, 300, 300, -4000, 900, -4001, 300, 5000, -7000, 0};
  for (int i = 0; i < n; ++i) h->quiet[White][from_to(generated[i].move)] = values[i % 10];

  const Depth depth = 1;
  // The first move goes in front although its -6000 is below the limit, while the eleventh, with
  // the same value, goes to the tail. The front ends up with 15 moves, the tail with 5.
  std::vector<ScoredMove> front{{generated[0].move, values[0]}}, tail;
  for (int i = 1; i < n; ++i)
    (values[i % 10] >= -4000 * depth ? front : tail).push_back({generated[i].move, values[i % 10]});
  std::stable_sort(front.begin(), front.end(),
                   [](const ScoredMove& a, const ScoredMove& b) { return a.value > b.value; });

  const Move killers[2] = {NoMove, NoMove};
  std::vector<Move> moves = main_sequence(g.pos, *h, NoMove, depth, NoMove, killers);
  ASSERT_EQ(moves.size(), size_t(n));
  for (size_t i = 0; i < front.size(); ++i) EXPECT_EQ(moves[i], front[i].move) << "place " << i;
  // For the tail this test asks just that each move comes once; its order is checked by the next
  // test.
  const std::vector<Move> rest(moves.begin() + front.size(), moves.end());
  for (const ScoredMove& m : tail) EXPECT_EQ(occurrences(rest, m.move), 1);
}

// The whole quiet sequence, tail included, against the rule: the first
// generated move and every move at or above the limit form the front,
// highest first and equal values in generation order; each promoted move
// trades places with the tail's first. Histories span the full 16-bit range
// (so values reach the extremes of the five-entry sum) or a few values only
// (so ties abound), and fronts run past a block of eight ranked keys.
TEST(MoveSelector, QuietSequenceFollowsTheFrontAndTailRule) {
  struct Case {
    const char* fen;
    Depth depth;
    int spread;  // history values are drawn from -spread..spread, 0: the extremes only
  };
  const Case cases[] = {
      {StartFen, 1, 3},
      {StartFen, 3, 32767},
      {"r3k2r/1ppq1ppp/p1npbn2/4p3/4P3/P1NPBN2/1PPQ1PPP/R3K2R w KQkq - 0 1", 1, 0},
      {"r3k2r/1ppq1ppp/p1npbn2/4p3/4P3/P1NPBN2/1PPQ1PPP/R3K2R w KQkq - 0 1", 2, 32767},
      {"r3k2r/1ppq1ppp/p1npbn2/4p3/4P3/P1NPBN2/1PPQ1PPP/R3K2R b KQkq - 0 1", 12, 2},
      {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", 1, 1000},
  };
  TestRandom rng{0x2545F4914F6CDD1DULL};
  for (const Case& c : cases) {
    Game g(c.fen);
    ASSERT_TRUE(g.ok) << c.fen;
    auto h = fresh_histories();
    auto draw = [&]() -> int16_t {
      // With the two extremes alone the sums run from -147456 to 147451, as in 4 * 32767 + 16383,
      // so ranking keys held in 16 bits would not be enough.
      if (c.spread == 0) return rng.below(2) ? 32767 : -32768;
      return static_cast<int16_t>(rng.below(2 * c.spread + 1) - c.spread);
    };
    for (auto& side : h->quiet)
      for (int16_t& v : side) v = draw();
    for (auto& pc : h->pairs[0][0])
      for (int16_t& v : pc) v = draw();

    // Every continuation slice is the same table here.
    Color us = g.pos.side_to_move();
    std::vector<ScoredMove> quiets;
    for (Move m : generated(GenKind::Quiets, g.pos)) {
      // The quiet entry counts once, three continuation slots count in full and one counts half.
      // As the slots share a table, that is 3 * pair + pair / 2.
      int pair = h->pairs[0][0][g.pos.moved_piece(m)][to_square(m)];
      quiets.push_back({m, h->quiet[us][from_to(m)] + 3 * pair + pair / 2});
    }
    ASSERT_FALSE(quiets.empty());
    std::vector<ScoredMove> order = quiets;
    // Starts at 1 because the first generated move belongs to the front whatever its value.
    // Swapping disturbs the tail: from A b c D, with b and c below the limit, D trades with b and
    // gives A D c b, so the tail now reads c, b.
    size_t front_end = 1;
    for (size_t i = 1; i < order.size(); ++i)
      if (order[i].value >= -4000 * c.depth) std::swap(order[i], order[front_end++]);
    std::stable_sort(order.begin(), order.begin() + static_cast<long>(front_end),
                     [](const ScoredMove& a, const ScoredMove& b) { return a.value > b.value; });

    const Move killers[2] = {NoMove, NoMove};
    std::vector<Move> seen;
    // The selector returns captures as well, so they are filtered out and just the quiets are
    // compared, place by place.
    for (Move m : main_sequence(g.pos, *h, NoMove, c.depth, NoMove, killers))
      if (std::any_of(quiets.begin(), quiets.end(),
                      [m](const ScoredMove& q) { return q.move == m; }))
        seen.push_back(m);
    ASSERT_EQ(seen.size(), order.size()) << c.fen;
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ(seen[i], order[i].move) << c.fen << " depth " << c.depth << " place " << i;
  }
}

TEST(MoveSelector, EveryMoveExactlyOnce) {
  auto h = fresh_histories();
  TestRandom rng{0x5DEECE66DULL};
  for (auto& side : h->quiet)
    for (int16_t& v : side) v = static_cast<int16_t>(rng.below(2 * 10692 + 1) - 10692);
  for (auto& pc : h->capture)
    for (auto& to : pc)
      for (int16_t& v : to) v = static_cast<int16_t>(rng.below(2 * 10692 + 1) - 10692);
  for (auto& row : h->pairs[0][0])
    for (int16_t& v : row) v = static_cast<int16_t>(rng.below(2 * 29952 + 1) - 29952);

  const std::vector<PoolEntry>& pool = position_pool();
  for (size_t i = 0; i < pool.size(); i += 3) {
    Game g(pool[i].fen, pool[i].chess960);
    ASSERT_TRUE(g.ok) << pool[i].fen;
    std::vector<Move> legal = legal_moves(g.pos);
    auto pick = [&]() -> Move {
      int r = rng.below(4);
      // One pick in four is an arbitrary 16-bit value, which is mostly no move of the position.
      // The test for an empty list also keeps below() from being asked for a number out of zero.
      if (r == 0 || legal.empty()) return static_cast<Move>(rng.below(0x10000));
      return legal[rng.below(static_cast<int>(legal.size()))];
    };
    // The search learns killers and counter moves only from quiet moves (so
    // never promotions or en passant) and never holds one killer twice.
    auto pick_refutation = [&]() {
      Move m = pick();
      return move_kind(m) == PromotionMove || move_kind(m) == EnPassantMove ? NoMove : m;
    };
    Move killers[2] = {pick_refutation(), pick_refutation()};
    if (killers[1] == killers[0]) killers[1] = NoMove;
    Depth depth = 1 + rng.below(12);
    std::vector<Move> moves = main_sequence(g.pos, *h, pick(), depth, pick_refutation(), killers);

    std::vector<Move> pseudo_legal =
        generated(g.pos.checkers() ? GenKind::Evasions : GenKind::NonEvasions, g.pos);
    std::vector<Move> seen;
    // Two directions are needed. This loop shows that nothing foreign or repeated comes out; the
    // one after it shows that no legal move is missing. Moves that are pseudo-legal but not legal
    // may appear, since the selector does not filter them.
    for (Move m : moves) {
      ASSERT_EQ(occurrences(pseudo_legal, m), 1) << pool[i].fen << " " << m;
      ASSERT_EQ(occurrences(seen, m), 0) << pool[i].fen << " " << m;
      seen.push_back(m);
      if (g.pos.is_legal(m)) {
        EXPECT_EQ(occurrences(legal, m), 1) << pool[i].fen << " " << m;
      }
    }
    for (Move m : legal) EXPECT_EQ(occurrences(moves, m), 1) << pool[i].fen << " " << m;
  }
}
