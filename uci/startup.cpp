#include "uci/startup.h"

#include <iostream>

#include "board/bitboard.h"
#include "board/position.h"
#include "book/book.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "eval/piece_values.h"
#include "search/search_tables.h"
#include "search/thread_pool.h"
#include "search/tune.h"
#include "tt/transposition_table.h"
#include "uci/console.h"
#include "uci/debug_log.h"
#include "uci/identity.h"
#include "uci/options.h"
#include "uci/version.h"

void print_startup_banner() {
  // No search thread exists yet, so no console lock is needed.
  std::cout << system_report() << std::endl;
  std::cout << engine_identity(false) << std::endl;
  std::cout << "Version : " << EngineVersion << std::endl;
  std::cout << processor_line() << std::endl;
}

void init_tables() {
  init_piece_square_tables();
  init_bitboards();
  init_keys();
  init_kpk_bitbase();
  init_search_tables();
  init_pawn_tables();
}

void initialise_engine() {
  // The table reports under the console lock like every other line.
  TT.print_line = sync_println;
  init_options();  // also sets the piece values
  Tune::register_entries();
  init_tables();
  // The handler makes the threads, then sizes the table from "Hash".
  apply_option(OptionName::Threads);
  open_book(1, option_text(OptionName::Book1File));
  open_book(2, option_text(OptionName::Book2File));
  reset_search_state();
}

void shutdown_engine() {
  set_thread_count(0);
  start_logger("");
}
