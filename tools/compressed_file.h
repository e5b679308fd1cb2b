// Reading a file that may be compressed: plain, gzip or bzip2, told apart by
// the first bytes of the file (not by its name). Several compressed streams
// one after another (as parallel compressors and appends to a .gz or .bz2
// write them) read as one.
#pragma once

#include <bzlib.h>
#include <zlib.h>

#include <cstdio>
#include <string>

enum class Compression { None, Gzip, Bzip2 };

struct CompressedFile {
  CompressedFile() = default;
  CompressedFile(const CompressedFile&) = delete;
  CompressedFile& operator=(const CompressedFile&) = delete;
  ~CompressedFile();

  // Opens a regular file; false with the reason in error.
  bool open(const std::string& path, std::string& error);
  // Reads up to size bytes of the uncompressed text; 0 at its end or on an
  // error, which then says what went wrong (a damaged or cut-off stream).
  size_t read(char* dest, size_t size, std::string& error);

  Compression kind = Compression::None;

 private:
  enum class Step { More, StreamEnd, Damaged };
  size_t read_compressed(char* dest, size_t size, std::string& error);
  bool start_stream();
  Step decode(char* dest, size_t size, size_t& produced);
  void end_stream();

  std::FILE* file = nullptr;
  z_stream gz{};
  bz_stream bz{};
  bool stream_open = false;
  bool finished = false;
  // Compressed bytes read from the file and not yet decoded.
  char input[1 << 16];
  const char* next_in = input;
  size_t avail_in = 0;
};

const char* compression_name(Compression kind);
