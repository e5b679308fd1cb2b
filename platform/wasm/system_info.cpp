#include "platform/system_info.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <cstdlib>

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

// Node names the processor as the system does; a browser never does.
EM_JS(char*, host_processor_name, (), {
  var name = "";
  if (typeof process == 'object' && process.versions && process.versions.node) {
    var cpus = require('os').cpus();
    if (cpus.length && cpus[0].model) name = cpus[0].model.trim();
  }
  var size = lengthBytesUTF8(name) + 1;
  var text = _malloc(size);
  if (text) stringToUTF8(name, text, size);
  return text;
});

std::string processor_name() {
  char* text = host_processor_name();
  if (!text) return std::string();
  std::string name(text);
  std::free(text);
  return name;
}

int logical_processor_count() { return std::max(emscripten_num_logical_cores(), 1); }

uint64_t installed_memory_bytes() { return static_cast<uint64_t>(host_memory_bytes()); }

int hardware_thread_count() {
  return std::clamp(emscripten_num_logical_cores(), 1, threads_run_in_parallel() ? DefaultThreadCap : 1);
}
