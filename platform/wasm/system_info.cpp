#include "platform/system_info.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>

#include "platform/native_thread.h"

namespace {

// More workers than this cost more memory and start-up than they bring
// (each one compiles and instantiates the module); "Threads" still goes
// higher when asked.
constexpr int DefaultThreadCap = 8;

// What the host says of its memory: node's total, a browser's rounded
// figure, or nothing.
EM_JS(double, host_memory_bytes, (), {
  if (typeof process == 'object' && process.versions && process.versions.node)
    return require('os').totalmem();
  if (typeof navigator == 'object' && navigator.deviceMemory)
    return navigator.deviceMemory * 1073741824;
  return 0;
});

}  // namespace

// The host does not name its processor.
std::string processor_name() { return std::string(); }

int logical_processor_count() { return std::max(emscripten_num_logical_cores(), 1); }

uint64_t installed_memory_bytes() { return static_cast<uint64_t>(host_memory_bytes()); }

int hardware_thread_count() {
  return std::clamp(emscripten_num_logical_cores(), 1, threads_run_in_parallel() ? DefaultThreadCap : 1);
}
