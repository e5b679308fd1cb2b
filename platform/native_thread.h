// Native threads with a stack of a chosen size, by default one large enough
// for the deepest search.
#pragma once

#include <cstddef>
#include <cstdint>

struct NativeThread {
  uint64_t handle = 0;
  bool started = false;
};

// Stack of every search thread: 200+ plies of recursion.
constexpr size_t SearchThreadStackSize = 16u << 20;

// Starts fn(arg) on a new thread; false when the system refuses.
bool start_native_thread(NativeThread& thread, void (*fn)(void*), void* arg,
                         size_t stack_size = SearchThreadStackSize);
void join_native_thread(NativeThread& thread);
