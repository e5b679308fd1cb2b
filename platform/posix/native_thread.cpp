/*
 * Runs a plain function on a pthread: start_native_thread passes it with its argument in a heap
 * record, which run_start_record copies and frees before the call, and join_native_thread waits
 * for its end.
 */
#include "platform/native_thread.h"

#include <pthread.h>

#include <new>

namespace {

// pthread wants a function of its own signature; the pair travels on the heap
// until the new thread has read it.
struct StartRecord {
  void (*fn)(void*);
  void* arg;
};

void* run_start_record(void* raw) {
  StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  record.fn(record.arg);
  return nullptr;
}

}  // namespace

bool start_native_thread(NativeThread& thread, void (*fn)(void*), void* arg, size_t stack_size) {
  thread.started = false;
  auto* record = new (std::nothrow) StartRecord{fn, arg};
  if (!record) return false;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete record;
    return false;
  }
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t handle;
  int failed = pthread_create(&handle, &attributes, run_start_record, record);
  pthread_attr_destroy(&attributes);
  if (failed) {
    // No thread exists to free the record here; once pthread_create succeeds, it belongs to
    // run_start_record.
    delete record;
    return false;
  }
  static_assert(sizeof(pthread_t) <= sizeof(thread.handle), "thread handle must fit");
  thread.handle = static_cast<uint64_t>(handle);
  thread.started = true;
  return true;
}

void join_native_thread(NativeThread& thread) {
  if (!thread.started) return;
  pthread_join(static_cast<pthread_t>(thread.handle), nullptr);
  // A pthread may be joined only once, so the cleared flag makes a repeated call return at once.
  thread.started = false;
}

bool threads_run_in_parallel() { return true; }

void let_other_threads_run() {}
