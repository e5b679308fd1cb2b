/*
 * Asks the registry, the Win32 calls and the thread library afresh on each call and shares no
 * state; a query that fails yields an empty name, one processor or zero bytes.
 */
#include "platform/system_info.h"

#include <windows.h>

#include <thread>
#include <vector>

std::string processor_name() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\Description\\System\\CentralProcessor\\0\\", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return std::string();
  // One byte more than the size passed, so the text always ends in a zero.
  std::vector<char> name(10001, '\0');
  DWORD size = 10000;
  DWORD type = 0;
  const bool read = RegQueryValueExA(key, "ProcessorNameString", nullptr, &type,
                                     reinterpret_cast<BYTE*>(name.data()), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!read || type != REG_SZ) return std::string();
  return std::string(name.data());
}

int logical_processor_count() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

uint64_t installed_memory_bytes() {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is filled in beforehand.
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

int hardware_thread_count() {
  // The library may return 0 when it cannot tell, which becomes 1 here.
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}
