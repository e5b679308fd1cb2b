// The program's entry point (linked with -Wl,-e,tolmarin_entry): the
// processor check must run before the C run time starts the static
// initialisers, any of which the level's flags may have compiled.
#include "platform/processor_check.h"

extern "C" int mainCRTStartup();

// Built for the baseline processor whatever level the rest is built for.
extern "C" __attribute__((target("arch=x86-64"))) int tolmarin_entry() {
  check_processor_level();
  return mainCRTStartup();
}
