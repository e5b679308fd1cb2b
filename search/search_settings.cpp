#include "search/search_settings.h"

SearchSwitches Switches;
std::atomic<bool> DeepAnalysisLive{false};
SearchSettings Settings;
