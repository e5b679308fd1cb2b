#include "search/search_settings.h"

#include "uci/identity.h"
#include "uci/options.h"

SearchSwitches Switches;
std::atomic<bool> DeepAnalysisLive{false};
SearchSettings Settings;

namespace {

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

}  // namespace

void read_search_settings() {
  if (LeanBuild) {
    // The lean program always prunes, and reduces without a cap.
    Switches = SearchSwitches{};
  } else {
    bool multi_probcut = option_on(OptionName::MultiProbCut);
    Switches.razoring = Switches.futility = Switches.probcut = multi_probcut;
    Switches.shallow_pruning = multi_probcut;
    Switches.null_move = option_on(OptionName::NullMoveHeuristic);
    Switches.reductions = option_on(OptionName::UseLmr);
    Switches.reduction_cap = option_int(OptionName::ThresholdLmr);
  }
  // The lean program does not register the analysis-width options: looked
  // up, they read as off, and a later "setoption" of them is harmless there.
  Settings.analysis_icc = option_on(OptionName::AnalysisIcc);
  Settings.deep_analysis_icc = option_on(OptionName::DeepAnalysisIcc);
  Switches.diversity = option_int(OptionName::Vielfalt);
  Settings.multi_pv = option_int(OptionName::MultiPv);
  Settings.skill_level = option_int(OptionName::SkillLevel);
  Settings.optimism = option_int(OptionName::Optimism);
  Settings.analysis_bias = analysis_bias();
  Settings.analysis_mode = option_on(OptionName::UciAnalysisMode);
  Settings.book1 = option_on(OptionName::Book1);
  Settings.book2 = option_on(OptionName::Book2);
  Settings.minimum_thinking_time = option_int(OptionName::MinimumThinkingTime);
  Settings.move_overhead = option_int(OptionName::MoveOverhead);
  Settings.slow_mover = option_int(OptionName::SlowMover);
  Settings.nodes_per_ms = option_int(OptionName::NodesTime);
  Settings.ponder_option = option_on(OptionName::Ponder);
  Settings.syzygy_fifty_move_rule = option_on(OptionName::Syzygy50MoveRule);
  Settings.syzygy_probe_depth = option_int(OptionName::SyzygyProbeDepth);
  Settings.syzygy_probe_limit = option_int(OptionName::SyzygyProbeLimit);
}
