#include "uci/go.h"

#include <utility>

#include "board/notation.h"
#include "platform/console.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "uci/identity.h"
#include "uci/options.h"

namespace {

// The "nodestime" clock in nodes, carried from move to move of a game: set
// from the first clock, then less the nodes each search used and more the
// increments.
int64_t node_budget = 0;

bool option_on(const char* name) { return option_value(name) != 0; }
int option_int(const char* name) { return static_cast<int>(option_value(name)); }

AnalysisBias analysis_bias() {
  const OptionRegistry& registry = option_registry();
  auto it = registry.find(OptionName::AnalysisOpt);
  if (it == registry.end()) return BiasBoth;
  if (equals_text(it->second, "Off")) return BiasOff;
  if (equals_text(it->second, "White")) return BiasWhite;
  if (equals_text(it->second, "Black")) return BiasBlack;
  return BiasBoth;
}

// "bestmove" and, when there is one, the move to ponder on; under
// "nodestime" the nodes used come off the budget and the increment (in
// nodes) goes on it.
ResultHandler answer_for(bool chess960, int64_t nodes_per_ms, int64_t increment) {
  return [=](const SearchResult& result) {
    if (nodes_per_ms) node_budget += increment - static_cast<int64_t>(result.nodes);
    std::string answer = "bestmove " + move_to_text(result.best_move, chess960);
    if (result.ponder_move != NoMove)
      answer += " ponder " + move_to_text(result.ponder_move, chess960);
    sync_println(answer);
  };
}

}  // namespace

SearchSwitches search_switches_from_options() {
  // The lean program always prunes, and reduces without a cap.
  SearchSwitches switches;
  if (!LeanBuild) {
    bool multi_probcut = option_on(OptionName::MultiProbCut);
    switches.razoring = switches.futility = switches.probcut = multi_probcut;
    switches.shallow_pruning = multi_probcut;
    switches.null_move = option_on(OptionName::NullMoveHeuristic);
    switches.reductions = option_on(OptionName::UseLmr);
    switches.reduction_cap = option_int(OptionName::ThresholdLmr);
  }
  switches.diversity = option_int(OptionName::Vielfalt);
  return switches;
}

SearchSettings search_settings_from_options() {
  SearchSettings settings;
  // The lean program does not register the analysis-width options: looked
  // up, they read as off, and a later "setoption" of them is harmless there.
  settings.analysis_icc = option_on(OptionName::AnalysisIcc);
  settings.deep_analysis_icc = option_on(OptionName::DeepAnalysisIcc);
  settings.multi_pv = option_int(OptionName::MultiPv);
  settings.skill_level = option_int(OptionName::SkillLevel);
  settings.optimism = option_int(OptionName::Optimism);
  settings.analysis_bias = analysis_bias();
  settings.analysis_mode = option_on(OptionName::UciAnalysisMode);
  settings.book1 = option_on(OptionName::Book1);
  settings.book2 = option_on(OptionName::Book2);
  settings.minimum_thinking_time = option_int(OptionName::MinimumThinkingTime);
  settings.move_overhead = option_int(OptionName::MoveOverhead);
  settings.slow_mover = option_int(OptionName::SlowMover);
  settings.nodes_per_ms = option_int(OptionName::NodesTime);
  settings.ponder_option = option_on(OptionName::Ponder);
  settings.syzygy_fifty_move_rule = option_on(OptionName::Syzygy50MoveRule);
  settings.syzygy_probe_depth = option_int(OptionName::SyzygyProbeDepth);
  settings.syzygy_probe_limit = option_int(OptionName::SyzygyProbeLimit);
  return settings;
}

void start_search(const Position& pos, StateListPtr& states, SearchLimits limits, bool ponder) {
  SearchRequest request;
  request.switches = search_switches_from_options();
  request.settings = search_settings_from_options();
  // The budget of the previous search is settled when it has finished.
  wait_for_search_finished();
  Color us = pos.side_to_move();
  if (!limits.perft)
    request.time = plan_time(limits, us, pos.plies_played(), request.settings, node_budget);
  request.root = pos;
  request.states = std::move(states);
  request.ponder = ponder;
  request.on_result = answer_for(pos.chess960(), limits.nodes_per_ms, limits.inc[us]);
  request.limits = std::move(limits);
  launch_search(std::move(request));
}

void new_game() {
  if (option_value(OptionName::NeverClearHash) != 0) return;
  reset_search_state(option_text(OptionName::SyzygyPath));
  node_budget = 0;
}
