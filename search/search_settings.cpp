/*
 * Holds the single shared deep-analysis flag, false until first stored to.
 */
#include "search/search_settings.h"

std::atomic<bool> DeepAnalysisLive{false};
