#include "platform/native_thread.h"

#include <process.h>
#include <windows.h>

#include <new>

namespace {

// The thread library wants a function of its own signature; the pair
// travels on the heap until the new thread has read it.
struct StartRecord {
  void (*fn)(void*);
  void* arg;
};

unsigned __stdcall run_start_record(void* raw) {
  StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  record.fn(record.arg);
  return 0;
}

}  // namespace

bool start_native_thread(NativeThread& thread, void (*fn)(void*), void* arg, size_t stack_size) {
  thread.started = false;
  auto* record = new (std::nothrow) StartRecord{fn, arg};
  if (!record) return false;
  // The C run time's own thread start, so its per-thread data is set up; the
  // size reserves address space for the stack, pages are committed as used.
  const uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_start_record, record,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    delete record;
    return false;
  }
  thread.handle = static_cast<uint64_t>(handle);
  thread.started = true;
  return true;
}

void join_native_thread(NativeThread& thread) {
  if (!thread.started) return;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(thread.handle));
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  thread.started = false;
}

bool threads_run_in_parallel() { return true; }

void let_other_threads_run() {}
