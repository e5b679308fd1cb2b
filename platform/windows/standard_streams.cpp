#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

// The C run time's text mode would turn every output "\n" into "\r\n" and end
// input at a Ctrl-Z byte.
void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
