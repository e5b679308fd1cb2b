// Threads of a host without shared memory: fibers on the one processor
// thread, which take turns with the program's own context, where the
// command loop runs. A fiber keeps the turn until it waits on a condition
// variable, naps, ends, or has searched its share (let_other_threads_run);
// then the loop has it back. The loop hands the turn to the fibers whenever
// it waits itself, and lets the host (its event loop, which delivers the
// input) run between rounds. Mutexes need nothing: nobody is ever
// interrupted, so the condition variables and naps of the C++ library are
// redirected here at link time (--wrap).
#include "platform/native_thread.h"

#include <emscripten.h>
#include <emscripten/fiber.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/clock.h"

namespace {

// Room for the unwound call chain of a fiber while another has the turn:
// the live locals of each frame of the deepest search (some thousand frames
// of up to a kilobyte or two each).
constexpr size_t UnwoundStackSize = size_t(8) << 20;
// The loop's chain is short: the command loop and one command.
constexpr size_t LoopUnwoundStackSize = size_t(1) << 20;
// A fiber's share before the loop looks at the input again.
constexpr int64_t TurnMs = 20;
// The longest nap of an idle loop before it looks again (input wakes it).
constexpr int IdleWaitMs = 50;

struct Fiber {
  emscripten_fiber_t context;
  void (*fn)(void*);
  void* arg;
  void* c_stack;
  void* unwound_stack;
  // The condition variable whose signal it waits for; null when it can run.
  const void* waits_on;
  bool finished;
};

emscripten_fiber_t loop_context;
char loop_unwound_stack[LoopUnwoundStackSize];
bool loop_context_made = false;
std::vector<Fiber*> fibers;
Fiber* current = nullptr;  // null while the loop has the turn
int64_t turn_start = 0;
bool loop_waits_for_host = false;

// The host's turn: its pending events (new input above all) run, then the
// loop resumes: at once, or after up to wait_ms unless input wakes it.
EM_ASYNC_JS(void, host_turn, (int wait_ms), {
  await new Promise((resolve) => {
    if (wait_ms <= 0) {
      if (typeof setImmediate == 'function') {
        setImmediate(resolve);
      } else {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
      }
      return;
    }
    const done = () => {
      clearTimeout(timer);
      Module['tolmarinWake'] = null;
      resolve();
    };
    const timer = setTimeout(done, wait_ms);
    Module['tolmarinWake'] = done;
  });
});

EM_JS(void, wake_host_waiter, (), {
  if (Module['tolmarinWake']) Module['tolmarinWake']();
});

void run_fiber(Fiber& fiber) {
  if (!loop_context_made) {
    emscripten_fiber_init_from_current_context(&loop_context, loop_unwound_stack,
                                               sizeof loop_unwound_stack);
    loop_context_made = true;
  }
  current = &fiber;
  turn_start = now_ms();
  emscripten_fiber_swap(&loop_context, &fiber.context);
  current = nullptr;
}

void give_turn_back() { emscripten_fiber_swap(&current->context, &loop_context); }

// One turn for every fiber that can run; false when none could.
bool run_round() {
  bool any = false;
  for (size_t i = 0; i < fibers.size(); ++i) {
    Fiber* fiber = fibers[i];
    if (fiber->finished || fiber->waits_on) continue;
    run_fiber(*fiber);
    any = true;
  }
  return any;
}

// The loop waits: the fibers have their turns, then the host its own; with
// nothing to run the host may take its time, until input arrives.
void loop_waits() {
  if (run_round()) {
    host_turn(0);
    return;
  }
  loop_waits_for_host = true;
  host_turn(IdleWaitMs);
  loop_waits_for_host = false;
}

void run_entry(void* raw) {
  Fiber* fiber = static_cast<Fiber*>(raw);
  fiber->fn(fiber->arg);
  fiber->finished = true;
  give_turn_back();  // never resumed
}

void free_fiber(Fiber* fiber) {
  std::free(fiber->c_stack);
  std::free(fiber->unwound_stack);
  delete fiber;
}

}  // namespace

bool start_native_thread(NativeThread& thread, void (*fn)(void*), void* arg, size_t stack_size) {
  thread.started = false;
  Fiber* fiber = new (std::nothrow) Fiber{};
  if (!fiber) return false;
  fiber->fn = fn;
  fiber->arg = arg;
  fiber->c_stack = std::aligned_alloc(16, (stack_size + 15) & ~size_t(15));
  fiber->unwound_stack = std::malloc(UnwoundStackSize);
  if (!fiber->c_stack || !fiber->unwound_stack) {
    free_fiber(fiber);
    return false;
  }
  emscripten_fiber_init(&fiber->context, run_entry, fiber, fiber->c_stack, stack_size,
                        fiber->unwound_stack, UnwoundStackSize);
  fibers.push_back(fiber);
  thread.handle = reinterpret_cast<uintptr_t>(fiber);
  thread.started = true;
  return true;
}

void join_native_thread(NativeThread& thread) {
  if (!thread.started) return;
  Fiber* fiber = reinterpret_cast<Fiber*>(static_cast<uintptr_t>(thread.handle));
  while (!fiber->finished) {
    if (current)
      give_turn_back();
    else
      loop_waits();
  }
  fibers.erase(std::find(fibers.begin(), fibers.end(), fiber));
  free_fiber(fiber);
  thread.started = false;
}

bool threads_run_in_parallel() { return false; }

void let_other_threads_run() {
  if (current && now_ms() - turn_start >= TurnMs) give_turn_back();
}

// The C++ library's waits and naps. A fiber that waits sleeps until the
// condition is signalled; the loop runs the others meanwhile. Every wait
// of the engine checks its predicate again, as a wait may end early.
extern "C" int __wrap_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t*) {
  if (current) {
    current->waits_on = condition;
    give_turn_back();
  } else {
    loop_waits();
  }
  return 0;
}

extern "C" int __wrap_pthread_cond_timedwait(pthread_cond_t*, pthread_mutex_t*,
                                             const struct timespec*) {
  if (current)
    give_turn_back();
  else
    loop_waits();
  return 0;
}

extern "C" int __wrap_pthread_cond_broadcast(pthread_cond_t* condition) {
  for (Fiber* fiber : fibers)
    if (fiber->waits_on == condition) fiber->waits_on = nullptr;
  if (loop_waits_for_host) wake_host_waiter();
  return 0;
}

extern "C" int __wrap_pthread_cond_signal(pthread_cond_t* condition) {
  return __wrap_pthread_cond_broadcast(condition);
}

extern "C" int __wrap_nanosleep(const struct timespec* duration, struct timespec* left) {
  if (left) *left = timespec{};
  if (current) {
    give_turn_back();
    return 0;
  }
  const int64_t ms = int64_t(duration->tv_sec) * 1000 + duration->tv_nsec / 1000000;
  host_turn(int(std::clamp<int64_t>(ms, 0, IdleWaitMs)));
  return 0;
}
