// One search as the front end hands it over: the position, its limits final
// (the time already planned), the settings to search with, and where the
// result goes. The search reads no option and rewrites none of it: the
// request of the search in progress is kept whole in Request, and every
// search thread reads its limits, budgets, switches and settings there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "board/position.h"
#include "board/types.h"
#include "search/search_limits.h"
#include "search/search_settings.h"
#include "search/time_manager.h"

// The records behind a position set by "position"; a deque keeps every
// record at its address while moves are appended.
using StateList = std::deque<PositionState>;
using StateListPtr = std::unique_ptr<StateList>;

// What a finished search (not a perft count) answers.
struct SearchResult {
  Move best_move = NoMove;
  Move ponder_move = NoMove;  // NoMove when there is none to ponder on
  uint64_t nodes = 0;         // of every thread, when the search ended
};

// Called on the main search thread when a search ends, before the thread
// parks: a wait for the search to finish also waits for the handler.
using ResultHandler = std::function<void(const SearchResult&)>;

struct SearchRequest {
  // A copy of the position to search, on the records of states.
  Position root;
  // Taken over by the pool when not empty; empty keeps the records the pool
  // already holds (a "go" without a new "position").
  StateListPtr states;
  SearchLimits limits;
  // The budgets plan_time made for the limits (none for a perft count).
  TimeManager time;
  SearchSwitches switches;
  SearchSettings settings;
  bool ponder = false;
  ResultHandler on_result;
  // Not the front end's to fill: launch_search sets them from the root
  // ranking.
  TablebaseLimits tablebases;
};

// The request of the search in progress, as launch_search took it over
// (the pool holds its records): written only while every search thread is
// idle, read without locks by the threads while they search.
extern SearchRequest Request;
