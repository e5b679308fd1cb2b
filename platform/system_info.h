// What the machine reports about itself: processor name, processor counts and
// installed memory, for the start-up report and the default of "Threads".
#pragma once

#include <cstdint>
#include <string>

// The processor's marketing name; empty when the system does not say.
std::string processor_name();
// Logical processors currently online.
int logical_processor_count();
// Installed physical memory in bytes; 0 when unknown.
uint64_t installed_memory_bytes();
// The processors the process may run on (its affinity), at least 1: the
// default of "Threads".
int hardware_thread_count();
