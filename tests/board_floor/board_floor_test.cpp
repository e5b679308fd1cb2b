// The board on its own: this runner is built from board/ and the piece values
// alone (see tests/CMakeLists.txt), so it stops linking the day the board
// needs a floor above it. It checks move generation through perft and the
// hook record through which a thread sees its positions' moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "board/notation.h"
#include "board/perft.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "board/thread_hooks.h"

namespace {

void init_board_tables() {
  static const bool ready = [] {
    set_default_piece_values();
    init_piece_square_tables();
    init_bitboards();
    init_keys();
    return true;
  }();
  (void)ready;
}

struct PerftCase {
  const char* fen;
  bool chess960;
  int depth;
  uint64_t paths;
};

TEST(BoardFloor, PerftCounts) {
  init_board_tables();
  const PerftCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 4, 197281},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, 3, 97862},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false, 5, 674624},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false, 4, 422333},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false, 3, 62379},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 3, 12189},
  };
  for (const PerftCase& c : cases) {
    Position pos;
    PositionState state;
    ASSERT_TRUE(pos.set_from_fen(c.fen, c.chess960, &state, nullptr)) << c.fen;
    EXPECT_EQ(perft_count(pos, c.depth), c.paths) << c.fen;
    EXPECT_EQ(pos.fen(), c.fen);
  }
}

TEST(BoardFloor, PerftPrintsMoveTexts) {
  init_board_tables();
  Position pos;
  PositionState state;
  ASSERT_TRUE(pos.set_from_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, &state, nullptr));
  std::vector<std::string> lines;
  EXPECT_EQ(perft(pos, 1, [&](const std::string& line) { lines.push_back(line); }), 15u);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "e1g1: 1"), lines.end());
  EXPECT_EQ(lines.back(), "\nNodes searched: 15\n");
}

// The hooks see every move made and every null move's key, and the cache
// slots a move warms come from the record, not from any thread type.
Key prefetched_key = 0;
int prefetch_calls = 0;
void record_prefetch(Key key) {
  prefetched_key = key;
  ++prefetch_calls;
}

TEST(BoardFloor, HooksCountMovesAndReceiveTheNullMoveKey) {
  init_board_tables();
  static char slots[4 * 128];
  ThreadHooks hooks;
  hooks.pawn_slots = hooks.material_slots = slots;
  hooks.pawn_slot_mask = hooks.material_slot_mask = 3;
  hooks.pawn_slot_size = 128;
  hooks.material_slot_size = 64;
  hooks.hash_prefetch = record_prefetch;
  // The board only hands the evaluation state on: any address will do.
  static char state_stand_in;
  hooks.eval_state = reinterpret_cast<EvalState*>(&state_stand_in);

  Position pos;
  std::deque<PositionState> states(1);
  ASSERT_TRUE(
      pos.set_from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                       false, &states.front(), &hooks));
  EXPECT_EQ(pos.thread_hooks(), &hooks);
  EXPECT_EQ(pos.owner_thread(), nullptr);
  EXPECT_EQ(pos.eval_state(), hooks.eval_state);
  Position detached = pos;
  detached.detach_from_thread();
  EXPECT_EQ(detached.thread_hooks(), nullptr);
  EXPECT_EQ(detached.eval_state(), nullptr);

  // Captures, a pawn push, castling: each counted once.
  const char* moves[] = {"e5f7", "e8f7", "e1g1", "h3g2", "a2a4"};
  for (const char* text : moves) {
    Move m = move_from_text(pos, text);
    ASSERT_NE(m, NoMove) << text;
    states.emplace_back();
    pos.make_move(m, states.back());
  }
  EXPECT_EQ(hooks.nodes.load(), 5u);

  states.emplace_back();
  pos.make_null_move(states.back());
  EXPECT_EQ(prefetch_calls, 1);
  EXPECT_EQ(prefetched_key, pos.key());
  EXPECT_EQ(hooks.nodes.load(), 5u);  // a null move is not a node of its own

  // perft_count counts every move it makes, all but the last ply's.
  Position fresh;
  PositionState root;
  ASSERT_TRUE(fresh.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
                                 &root, &hooks));
  hooks.nodes = 0;
  EXPECT_EQ(perft_count(fresh, 3), 8902u);
  EXPECT_EQ(hooks.nodes.load(), 20u + 400u);

  // The printing count works on a copy left to no thread.
  EXPECT_EQ(perft(fresh, 3, [](const std::string&) {}), 8902u);
  EXPECT_EQ(hooks.nodes.load(), 20u + 400u);
  EXPECT_EQ(fresh.thread_hooks(), &hooks);
}

}  // namespace
