// Records shared by the search code: the per-ply stack entry, the root move
// with its line, the search-wide switches and the root tablebase settings,
// and the two recursive searches.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/history.h"
#include "board/position.h"
#include "board/types.h"

struct SearchStackEntry {
  Move* pv;
  PieceSquareHistory* continuation_history;
  int ply;
  Move current_move;
  Move excluded_move;
  Move killers[2];
  Value static_eval;
  int stat_score;
  int move_count;
};

// Stack frame layout of Thread::search: seven entries before the root entry
// (so ss-7 is always valid) and room for the ply limit plus two after it.
constexpr int StackLeadingEntries = 7;
constexpr int StackSize = SearchPlyLimit + StackLeadingEntries + 3;

struct RootMoveInfo {
  explicit RootMoveInfo(Move m) : pv(1, m) {}
  Value score = -InfiniteValue;
  Value previous_score = -InfiniteValue;
  int sel_depth = 0;
  int tb_rank = 0;
  Value tb_score = 0;
  std::vector<Move> pv;

  bool operator==(Move m) const { return pv[0] == m; }
  // Higher score first; on equal scores the higher previous score.
  bool operator<(const RootMoveInfo& other) const {
    return other.score != score ? other.score < score : other.previous_score < previous_score;
  }
};
using RootMoves = std::vector<RootMoveInfo>;

// Copied from the options by the main thread at the start of every search,
// so the node path never looks an option up.
struct SearchSwitches {
  bool razoring = true;
  bool futility = true;
  bool null_move = true;
  bool probcut = true;
  bool shallow_pruning = true;
  bool reductions = true;
  int reduction_cap = 1000;
  int diversity = 0;
};
extern SearchSwitches Switches;

// "Deep Analysis ICC" as the option holds it now: its change handler stores
// it, so a change during a search takes effect without a lookup per node.
extern std::atomic<bool> DeepAnalysisLive;

// How "Analysis_Opt" bends the optimism of an analysis.
enum AnalysisBias { BiasBoth, BiasOff, BiasWhite, BiasBlack };

// The options the iterative deepening and the reports read, copied once by
// the main thread at the start of every search, before the helpers start.
struct SearchSettings {
  int multi_pv = 1;  // "MultiPV" as set
  bool analysis_icc = false;
  bool deep_analysis_icc = false;
  int skill_level = 20;
  int optimism = 25;  // percent of an end-game pawn
  AnalysisBias analysis_bias = BiasBoth;
  bool analysis_mode = false;  // "UCI_AnalysisMode"
  bool book1 = false;
  bool book2 = false;
  // The clock options of plan_time.
  int64_t minimum_thinking_time = 20;
  int64_t move_overhead = 400;
  int slow_mover = 84;
  int64_t nodes_per_ms = 0;  // "nodestime"
  bool ponder_option = false;  // "Ponder"
};
extern SearchSettings Settings;
// Fills Switches and Settings from the options. launch_search calls it on
// the command-loop thread, the only one that writes options, so no search
// thread ever reads the registry while a "setoption" changes it.
void read_search_settings();

// Root tablebase settings, set before the threads start (root ranking step).
extern bool tb_root_ranked;
extern bool tb_fifty_move_rule;
extern int tb_min_depth;
extern int tb_max_pieces;

// The root ranking step of launch_search: ranks a non-empty root list with
// the tablebases when they cover the position, and sets the settings above.
void rank_root_moves(Position& pos, RootMoves& moves);

enum NodeKind { NonPV, PV };

template <NodeKind Kind>
Value alpha_beta(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth,
                 bool cut_node);
template <NodeKind Kind>
Value quiescence(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth = 0);
