// Interim definitions until the binding code lands; the real ones replace
// these weak symbols at link time.
#include "search/thread_binding.h"

__attribute__((weak)) void bind_search_thread(uint64_t) {}
__attribute__((weak)) void bind_clear_thread(uint64_t) {}
