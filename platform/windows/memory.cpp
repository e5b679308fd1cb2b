#include "platform/memory.h"

#include <windows.h>

#include <cstring>

#include "platform/page_writes.h"


namespace {

// Large pages need the lock-memory privilege, which an administrator grants
// to the user and the process must then switch on in its own token.
bool enable_lock_memory_privilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = false;
  if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &privileges.Privileges[0].Luid)) {
    // Success of the call alone does not mean the privilege was granted: a
    // token without it reports ERROR_NOT_ALL_ASSIGNED.
    enabled = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
              GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return enabled;
}

size_t large_page_multiple(size_t size) {
  const size_t page = GetLargePageMinimum();
  return page ? (size + page - 1) / page * page : 0;
}

}  // namespace

void* allocate_zeroed_pages(size_t size) {
  if (size == 0) return nullptr;
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Committed pages of a block stay charged to the process whatever is done
// with them short of a release, so clearing is plain zeroing here.
void zero_pages(void* start, size_t size) { std::memset(start, 0, size); }

void fault_in_pages(void* start, size_t size) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  write_each_page(start, size, info.dwPageSize);
}

void free_pages(void* block, size_t size) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

LargePageSupport large_page_support() {
  if (!enable_lock_memory_privilege()) return LargePageSupport::NoPrivilege;
  return GetLargePageMinimum() != 0 ? LargePageSupport::Offered : LargePageSupport::NotOffered;
}

void* allocate_large_pages(size_t size) {
  const size_t length = large_page_multiple(size);
  if (size == 0 || length < size) return nullptr;
  return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
}

void free_large_pages(void* block, size_t size) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}
