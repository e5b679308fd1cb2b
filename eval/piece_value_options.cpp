// The ten piece values as options. Kept apart from piece_values.cpp, which
// the board builds on and which must not need the option registry.
#include "eval/piece_values.h"
#include "uci/options.h"

void on_piece_value_change() {
  PawnValueMg = static_cast<int>(option_value("PawnValueMg"));
  PawnValueEg = static_cast<int>(option_value("PawnValueEg"));
  KnightValueMg = static_cast<int>(option_value("KnightValueMg"));
  KnightValueEg = static_cast<int>(option_value("KnightValueEg"));
  BishopValueMg = static_cast<int>(option_value("BishopValueMg"));
  BishopValueEg = static_cast<int>(option_value("BishopValueEg"));
  RookValueMg = static_cast<int>(option_value("RookValueMg"));
  RookValueEg = static_cast<int>(option_value("RookValueEg"));
  QueenValueMg = static_cast<int>(option_value("QueenValueMg"));
  QueenValueEg = static_cast<int>(option_value("QueenValueEg"));
  fill_piece_value_table();
}
