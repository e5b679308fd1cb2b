// Feeds damaged tablebase files through table set-up and the WDL and DTZ
// probes. The input picks a real table and a way to damage it: the raw input
// as the file, the real file with bytes patched, or the real file cut short.
// The damaged file goes into a scratch directory with the real WDL file
// beside a damaged DTZ one, since a DTZ probe needs a working WDL table.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "board/position.h"
#include "eval/piece_values.h"
#include "syzygy/tbprobe.h"
#include "uci/startup.h"

namespace {

struct Target {
  const char* name;
  const char* fens[4];
};

// clang-format off
const Target Targets[] = {
  {"KRvK",  {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "8/8/8/3k4/8/8/8/R3K3 b - - 0 1",
             "r3k3/8/8/8/3K4/8/8/8 b - - 0 1", "7k/8/6K1/8/8/8/8/R7 w - - 0 1"}},
  {"KPvK",  {"8/8/8/3k4/8/8/4P3/4K3 w - - 0 1", "8/8/8/3k4/8/8/4P3/4K3 b - - 0 1",
             "4k3/3p4/8/8/8/8/8/5K2 b - - 0 1", "8/6P1/8/8/8/8/k7/7K w - - 0 1"}},
  {"KRvKB", {"8/8/1b6/3k4/8/8/8/R3K3 w - - 0 1", "8/8/1b6/3k4/8/8/8/R3K3 b - - 0 1",
             "r3k3/8/8/8/3K4/1B6/8/8 w - - 0 1", "6bk/8/6K1/8/8/8/8/R7 b - - 0 1"}},
  {"KPvKP", {"8/3p4/8/3k4/8/2P5/8/4K3 w - - 0 1", "8/3p4/8/3k4/8/2P5/8/4K3 b - - 0 1",
             "8/8/8/3pP3/8/8/8/k6K w - d6 0 1",   "8/1p6/8/8/8/8/6P1/k6K b - - 0 1"}},
  {"KBNvK", {"8/8/8/3k4/8/2B5/8/N3K3 w - - 0 1", "8/8/8/3k4/8/2B5/8/N3K3 b - - 0 1",
             "n3k3/8/2b5/8/3K4/8/8/8 b - - 0 1",  "7k/8/5NK1/8/8/8/8/B7 w - - 0 1"}},
};
// clang-format on
constexpr int TargetCount = sizeof(Targets) / sizeof(Targets[0]);

class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuffer null_buffer;
std::string scratch;
std::vector<std::string> originals;  // [target][kind]: the real file bytes

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, std::streamsize(size));
}

uint32_t read24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

// The damaged file from the input: mode 0 raw, 1 patched, 2 cut short.
std::string damaged_file(const std::string& real, int mode, const uint8_t* data, size_t size) {
  if (mode == 0 || real.empty()) return std::string(reinterpret_cast<const char*>(data), size);
  if (mode == 1) {
    std::string file = real;
    for (size_t i = 0; i + 4 <= size; i += 4)
      file[read24(data + i) % file.size()] ^= char(data[i + 3]);
    return file;
  }
  size_t length = size >= 3 ? read24(data) % real.size() : 0;
  // Usually keep the length the size check accepts, so the decoder sees it.
  if (size < 4 || data[3] % 4) length = length / 64 * 64 + 16;
  return real.substr(0, std::min(length, real.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_default_piece_values();
  init_tables();
  std::cout.rdbuf(&null_buffer);
  std::cerr.rdbuf(&null_buffer);
  scratch = (std::filesystem::temp_directory_path() /
             ("tolmarin-fuzz-syzygy-" + std::to_string(::getpid())))
                .string();
  std::filesystem::create_directories(scratch);
  const std::string data_dir = std::string(TOLMARIN_DATA_DIR) + "/syzygy/";
  for (const Target& t : Targets)
    for (const char* ext : {".rtbw", ".rtbz"})
      originals.push_back(read_file(data_dir + t.name + ext));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int target = data[0] % TargetCount;
  const bool dtz = (data[0] / TargetCount) & 1;
  const int mode = data[1] % 3;
  const Target& t = Targets[target];
  const std::string base = scratch + "/" + t.name;
  std::error_code ec;
  std::filesystem::remove(base + ".rtbw", ec);
  std::filesystem::remove(base + ".rtbz", ec);

  std::string file = damaged_file(originals[2 * target + dtz], mode, data + 2, size - 2);
  write_file(base + (dtz ? ".rtbz" : ".rtbw"), file.data(), file.size());
  if (dtz) {
    const std::string& wdl = originals[2 * target];
    write_file(base + ".rtbw", wdl.data(), wdl.size());
  }

  tb_init(scratch);
  for (const char* fen : t.fens) {
    Position pos;
    PositionState st;
    if (!pos.set_from_fen(fen, false, &st, nullptr)) continue;
    ProbeState state;
    tb_query_wdl(pos, &state);
    tb_query_dtz(pos, &state);
  }
  // Releases the mapping before the file is replaced.
  tb_init("<empty>");
  return 0;
}
