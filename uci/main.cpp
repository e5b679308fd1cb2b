#include "uci/startup.h"
#include "uci/uci_loop.h"

int main(int argc, char* argv[]) {
  print_startup_banner();
  initialise_engine();
  uci_loop(argc, argv);
  shutdown_engine();
  return 0;
}
