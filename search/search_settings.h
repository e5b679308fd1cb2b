// The search-wide settings: every option the search honours, as plain values
// that the front end reads from its options and hands over with each search
// (SearchRequest), so that the search never looks an option up by name. The
// search in progress reads them from its request (Request in
// search_request.h).
#pragma once

#include <atomic>
#include <cstdint>

// The switches of the node path.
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

// "Deep Analysis ICC" as the option holds it now: the front end stores it
// whenever the option changes, so a change during a search takes effect
// without a lookup per node.
extern std::atomic<bool> DeepAnalysisLive;

// How "Analysis_Opt" bends the optimism of an analysis.
enum AnalysisBias { BiasBoth, BiasOff, BiasWhite, BiasBlack };

// The options the iterative deepening, the main thread, the clock and the
// reports read.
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
  int64_t nodes_per_ms = 0;    // "nodestime"
  bool ponder_option = false;  // "Ponder"
  // The tablebase options of the root ranking step.
  bool syzygy_fifty_move_rule = true;
  int syzygy_probe_depth = 1;
  int syzygy_probe_limit = 7;
};

// How the search probes the tablebases: decided by the root ranking step
// from the settings, the tables there are and the root position, before the
// threads start.
struct TablebaseLimits {
  bool root_ranked = false;  // the root moves are ranked by the tables
  bool fifty_move_rule = true;
  int min_depth = 0;   // the least depth a node with max_pieces probes at
  int max_pieces = 0;  // no probes inside the search when 0
};
