/*
 * Reads plain, gzip and bzip2 files through one interface. open picks the kind from the first
 * bytes, and read then either copies from the file or goes through read_compressed, which refills
 * the input buffer, starts a decoder when none is running and calls decode until some text comes
 * out. The stream_open flag ties the steps together: it tells whether a decoder holds memory to
 * release, and whether an end of file came too early.
 */
#include "tools/compressed_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Only the first n bytes of head are filled, so each length test must come before the bytes are
// looked at.
Compression kind_of(const unsigned char* head, size_t n) {
  if (n >= 2 && head[0] == 0x1F && head[1] == 0x8B) return Compression::Gzip;
  if (n >= 3 && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h') return Compression::Bzip2;
  return Compression::None;
}

}  // namespace

const char* compression_name(Compression kind) {
  switch (kind) {
    case Compression::Gzip: return "gzip";
    case Compression::Bzip2: return "bzip2";
    default: return "plain";
  }
}

CompressedFile::~CompressedFile() {
  end_stream();
  if (file) std::fclose(file);
}

bool CompressedFile::open(const std::string& path, std::string& error) {
  // A pipe or a device could block or never end: only regular files.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path + (std::filesystem::exists(path, ec) ? ": not a regular file" : ": no such file");
    return false;
  }
  file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  unsigned char head[3];
  size_t n = std::fread(head, 1, sizeof head, file);
  kind = kind_of(head, n);
  // The decoders need the header again, and plain text starts with these bytes.
  std::rewind(file);
  return true;
}

size_t CompressedFile::read(char* dest, size_t size, std::string& error) {
  // The decoders count output in unsigned int, so a larger size would be cut by the casts in
  // decode. The caller just gets a shorter read.
  if (size > INT_MAX) size = INT_MAX;
  if (kind != Compression::None) return read_compressed(dest, size, error);
  size_t n = std::fread(dest, 1, size, file);
  if (n == 0 && std::ferror(file)) error = std::strerror(errno);
  return n;
}

bool CompressedFile::start_stream() {
  if (kind == Compression::Gzip) {
    gz = z_stream{};
    // 15 + 16: the largest window, in a gzip wrapper.
    stream_open = inflateInit2(&gz, 15 + 16) == Z_OK;
  } else {
    bz = bz_stream{};
    stream_open = BZ2_bzDecompressInit(&bz, 0, 0) == BZ_OK;
  }
  return stream_open;
}

void CompressedFile::end_stream() {
  // The destructor calls this too, when the stream may already have ended or never started.
  if (!stream_open) return;
  if (kind == Compression::Gzip)
    inflateEnd(&gz);
  else
    BZ2_bzDecompressEnd(&bz);
  stream_open = false;
}

// Decodes the pending input into dest; avail_in and produced say how much
// input is left and how much text came out.
CompressedFile::Step CompressedFile::decode(char* dest, size_t size, size_t& produced) {
  int code;
  bool end, ok;
  if (kind == Compression::Gzip) {
    gz.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next_in));
    gz.avail_in = static_cast<uInt>(avail_in);
    gz.next_out = reinterpret_cast<Bytef*>(dest);
    gz.avail_out = static_cast<uInt>(size);
    code = inflate(&gz, Z_NO_FLUSH);
    end = code == Z_STREAM_END;
    // Z_BUF_ERROR only means that inflate could make no progress, not that the data is bad.
    ok = code == Z_OK || code == Z_BUF_ERROR;
    produced = size - gz.avail_out;
    avail_in = gz.avail_in;
  } else {
    bz.next_in = const_cast<char*>(next_in);
    bz.avail_in = static_cast<unsigned>(avail_in);
    bz.next_out = dest;
    bz.avail_out = static_cast<unsigned>(size);
    code = BZ2_bzDecompress(&bz);
    end = code == BZ_STREAM_END;
    ok = code == BZ_OK;
    produced = size - bz.avail_out;
    avail_in = bz.avail_in;
  }
  return end ? Step::StreamEnd : ok ? Step::More : Step::Damaged;
}

size_t CompressedFile::read_compressed(char* dest, size_t size, std::string& error) {
  size_t done = 0;
  // Stops at the first output, so that what a damaged stream gave before
  // its damage is handed on before the error is.
  while (done == 0 && !finished) {
    if (avail_in == 0) {
      size_t n = std::fread(input, 1, sizeof input, file);
      if (n == 0) {
        // End of file with a decoder still open means the stream's own end was never reached.
        if (std::ferror(file))
          error = std::strerror(errno);
        else if (stream_open)
          error = std::string(compression_name(kind)) + " data cut off";
        finished = true;
        return 0;
      }
      next_in = input;
      avail_in = n;
    }
    // Another stream may follow the end of one (parallel compressors).
    if (!stream_open && !start_stream()) {
      error = std::string("cannot start the ") + compression_name(kind) + " decoder";
      return 0;
    }
    size_t before = avail_in;
    Step step = decode(dest, size, done);
    // Moves past what the decoder took: with 1000 bytes before and 400 left, next_in advances by
    // 600.
    next_in += before - avail_in;
    if (step == Step::Damaged) {
      error = std::string(compression_name(kind)) + " data damaged";
      finished = true;
      return done;
    }
    if (step == Step::StreamEnd) {
      end_stream();
      if (avail_in == 0) {
        // Looks one byte ahead to tell the end of the file from another stream. The byte goes back
        // so that the next refill starts with it.
        int c = std::fgetc(file);
        if (c == EOF)
          finished = true;
        else
          std::ungetc(c, file);
      }
    }
  }
  return done;
}
