// Records shared by the search code: the per-ply stack entry, the root move
// with its line and the two recursive searches. The
// search-wide settings are in search_settings.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "board/history.h"
#include "board/position.h"
#include "board/types.h"
#include "search/search_settings.h"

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

enum NodeKind { NonPV, PV };

template <NodeKind Kind>
Value alpha_beta(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth,
                 bool cut_node);
template <NodeKind Kind>
Value quiescence(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth = 0);
