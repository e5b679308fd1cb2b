// A stream buffer that drops everything: the fuzz targets send the engine's
// messages there, since printing them would only slow the runs down.
#pragma once

#include <streambuf>

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline NullBuffer null_buffer;
