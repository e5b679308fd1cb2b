// The front end's side of a search: the options turned into the settings of
// the search, the hand-over of a "go" and the answer it prints, and the
// new-game reset.
#pragma once

#include "board/position.h"
#include "search/search_request.h"

// The switches and settings as the options hold them now (the lean
// program's fixed switches included).
SearchSwitches search_switches_from_options();
SearchSettings search_settings_from_options();

// A "go" whose limits the parser has read: plans the time once the previous
// search has finished, then hands the search a copy of the position, which
// answers with "bestmove". A non-empty state list is taken over; an empty
// one leaves the pool the records it holds.
void start_search(const Position& pos, StateListPtr& states, SearchLimits limits, bool ponder);

// The new-game reset ("ucinewgame", "Clear_Hash", "Clear Search", start-up):
// the search state, the "nodestime" budget and the tablebases of
// "SyzygyPath", unless "NeverClearHash" is set.
void new_game();
