// The system's own words for a Windows error code, for messages to the user.
#pragma once

#include <string>

std::string windows_error_text(unsigned long code);
// The text of the calling thread's last error (GetLastError).
std::string last_error_text();
