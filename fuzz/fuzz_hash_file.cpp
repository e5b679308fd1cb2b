// Feeds arbitrary bytes to the hash-file loader as the file's contents, then
// uses the loaded table the way the search does: probes, saves, the fill
// count, and now and then a save of the table back to a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fuzz/null_output.h"
#include "tt/hash_file.h"
#include "tt/transposition_table.h"

namespace {

std::string input_file;
std::string output_file;

// A key made of the eight input bytes from at on (zeros past the end).
Key key_from(const uint8_t* data, size_t size, size_t at) {
  Key key = 0;
  for (size_t i = 0; i < 8 && at + i < size; ++i) key |= Key(data[at + i]) << (8 * i);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cout.rdbuf(&null_buffer);
  std::cerr.rdbuf(&null_buffer);
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  std::string tag = std::to_string(reinterpret_cast<uintptr_t>(&null_buffer));
  input_file = (folder / ("tolmarin_fuzz_in_" + tag + ".hsh")).string();
  output_file = (folder / ("tolmarin_fuzz_out_" + tag + ".hsh")).string();
  TT.resize(1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove(input_file, ignored);
    std::filesystem::remove(output_file, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(input_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Inputs marked so grow into files of one to three megabytes and some
  // stray bytes (sparse: the rest reads as zeros), which resize the table.
  if (size >= 3 && data[0] == 0xFF) {
    std::error_code ignored;
    std::filesystem::resize_file(input_file, ((1 + data[1] % 3u) << 20) + data[2], ignored);
  }
  TT.file_name = input_file;
  load_from_file();

  // Use every loaded entry through the table's own operations.
  for (size_t at = 0; at < size && at < 4096; at += 8) {
    Key key = key_from(data, size, at);
    bool found;
    HashEntry* e = TT.probe(key, found);
    Value v = from_stored_value(e->value(), int(at % 128));
    if (found)
      e->save(key, to_stored_value(v, 3), e->is_pv(), e->bound(), e->depth(), e->move(), e->eval());
    else
      e->save(key, 0, false, BoundLower, int(at % 40), NoMove, NoValue);
  }
  TT.advance_generation(size & 1);
  TT.fill_permille();

  // Saving syncs to disk, so only now and then.
  if (size >= 2 && data[0] == 'S' && data[1] == 'V') {
    TT.file_name = output_file;
    save_to_file();
  }
  // A larger input may have grown the table; keep later runs cheap.
  if (TT.size_mb != 1) TT.resize(1);
  return 0;
}
