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
// Hardware threads as the thread library reports them, at least 1.
int hardware_thread_count();
