// The ten piece values as options. Kept apart from piece_values.cpp, which
// the board builds on and which must not need the option registry.
#include "eval/piece_values.h"
#include "uci/option_names.h"
#include "uci/options.h"

void on_piece_value_change() {
  PawnValueMg = static_cast<int>(option_value(OptionName::PawnValueMg));
  PawnValueEg = static_cast<int>(option_value(OptionName::PawnValueEg));
  KnightValueMg = static_cast<int>(option_value(OptionName::KnightValueMg));
  KnightValueEg = static_cast<int>(option_value(OptionName::KnightValueEg));
  BishopValueMg = static_cast<int>(option_value(OptionName::BishopValueMg));
  BishopValueEg = static_cast<int>(option_value(OptionName::BishopValueEg));
  RookValueMg = static_cast<int>(option_value(OptionName::RookValueMg));
  RookValueEg = static_cast<int>(option_value(OptionName::RookValueEg));
  QueenValueMg = static_cast<int>(option_value(OptionName::QueenValueMg));
  QueenValueEg = static_cast<int>(option_value(OptionName::QueenValueEg));
  fill_piece_value_table();
}
