/*
 * Brings the engine up and takes it down again. The options come first because the later steps
 * draw on them: the tables use the piece values, and the threads, hash table and books use their
 * own options.
 */
#include "uci/startup.h"

#include "board/bitboard.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "book/book.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "platform/console.h"
#include "search/search_tables.h"
#include "search/thread_pool.h"
#include "tt/transposition_table.h"
#include "uci/debug_log.h"
#include "uci/edition.h"
#include "uci/go.h"
#include "uci/identity.h"
#include "uci/options.h"

void print_startup_banner() {
  sync_println(system_report());
  sync_println(engine_identity(false));
  sync_println(std::string("Version : ") + EngineVersion);
  sync_println(processor_line());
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
  init_options();  // also sets the piece values
  register_tune_options();
  register_network_options();
  init_tables();
  // The handler makes the threads, then sizes the table from "Hash".
  apply_option(OptionName::Threads);
  // Opened by hand, since registering the file names ran no handler.
  open_book(1, option_text(OptionName::Book1File));
  open_book(2, option_text(OptionName::Book2File));
  new_game();
}

void shutdown_engine() {
  // The threads go first, so that none is still running when the log closes.
  set_thread_count(0);
  open_or_close_debug_log("");
}
