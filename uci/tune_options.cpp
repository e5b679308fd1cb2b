// The tuning parameters of the search as options: one spin option per
// parameter after the engine's own, with the description line a tuner reads.
#include <sstream>

#include "platform/console.h"
#include "search/tune.h"
#include "uci/options.h"

namespace {

void load_tune_parameters() {
  for (auto& entry : Tune::entries()) {
    const std::string name = entry->option_view().name;
    if (contains(name)) entry->load(option_value(name));
  }
}

// A change of any of them refreshes all of them.
void on_tune_change(const EngineOption&) { load_tune_parameters(); }

void publish(const Tune::EntryBase& entry) {
  const Tune::OptionView o = entry.option_view();
  if (o.lower == o.upper) return;
  register_option(o.name, spin_option(o.value, o.lower, o.upper, on_tune_change));
  std::ostringstream line;
  line << o.name << "," << o.value << "," << o.lower << "," << o.upper << ","
       << (o.upper - o.lower) / 20.0 << ","
       << "0.0020";
  sync_println(line.str());
}

}  // namespace

void register_tune_options() {
  for (auto& entry : Tune::entries()) publish(*entry);
  load_tune_parameters();
}
