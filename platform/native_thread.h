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

// Whether threads run side by side. Where they do not (a WebAssembly host
// without shared memory), they take turns on one processor thread: the
// engine then searches with a single thread, and a thread runs until it
// waits or lets the others run.
bool threads_run_in_parallel();
// Where threads take turns, lets the others run (the command loop among
// them) once this one has had its share; nothing where they run side by
// side. The search calls it at its regular checks.
void let_other_threads_run();
