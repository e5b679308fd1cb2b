// Names that Windows reserves for devices. Opening one reaches the device,
// not a file on disk: CON waits for typing at the console, COM1 for a
// serial line. They are reserved in every folder and with any extension
// (C:\tb\CON.rtbw is the console too), so the whole last component counts.
#pragma once

#include <string>

// True when the last component of the path is a reserved device name, or
// the path is in the device namespace ("\\.\COM1", "//./pipe/x"). A path in
// the verbatim form "\\?\" (how long paths are written) is a device only
// when a device name follows the prefix ("\\?\CON"): Windows then reads the
// rest as plain file names, CON included. Letters may be in either case.
bool is_device_name(const std::string& path);
