// The engine's start-up and shutdown, in the order every table depends on.
#pragma once

// The system report, the identity line and the processor line.
void print_startup_banner();

// Every precomputed table, in the order they depend on each other: the
// piece-square tables (from the piece values in force), bitboards, keys, the
// KPK bitbase, the search tables and the pawn tables. Start-up runs it once
// the options exist; tests and tools call it after set_default_piece_values.
void init_tables();

// Options, tuning parameters and every precomputed table; then the search
// threads, the books and the new-game reset that maps the tablebases.
void initialise_engine();

// Stops and joins the search threads and closes the debug log.
void shutdown_engine();
