#include "platform/standard_streams.h"

// POSIX streams never translate line ends.
void use_binary_standard_streams() {}
