#include <cstring>
#include <iostream>

#include "platform/standard_streams.h"
#include "uci/edition.h"
#include "uci/startup.h"
#include "uci/uci_loop.h"

int main(int argc, char* argv[]) {
  use_binary_standard_streams();
  // Packagers and scripts ask the version without starting the engine.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "Tolmarin " << EngineVersion << std::endl;
    return 0;
  }
  print_startup_banner();
  initialise_engine();
  uci_loop(argc, argv);
  shutdown_engine();
  return 0;
}
