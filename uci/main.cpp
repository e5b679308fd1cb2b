/*
 * Frames the command loop between set-up, which makes the search threads, and shutdown, which
 * joins them.
 */
#include "platform/standard_streams.h"
#include "uci/startup.h"
#include "uci/uci_loop.h"

int main(int argc, char* argv[]) {
  use_binary_standard_streams();
  print_startup_banner();
  initialise_engine();
  uci_loop(argc, argv);
  shutdown_engine();
  return 0;
}
