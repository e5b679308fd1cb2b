// The engine's start-up and shutdown, in the order every table depends on.
#pragma once

// The system report, the identity line and the processor line.
void print_startup_banner();

// Options, tuning parameters and every precomputed table; then the search
// threads, the books and the new-game reset that maps the tablebases.
void initialise_engine();

// Stops and joins the search threads and closes the debug log.
void shutdown_engine();
