// Feeds damaged tablebase files through table set-up and the WDL and DTZ
// probes. The input picks one of the 35 real tables, its kind and a way to
// damage it: the raw input as the file, the real file with bytes patched, or
// the real file cut short. The damaged file goes into a scratch directory
// where every other real table is linked, so probes that capture into
// smaller tables, or that need the WDL table beside a DTZ one, get through
// to the damaged data. Each run probes a few hundred positions of the damaged
// table's material: a fixed set drawn at start-up and some drawn from the
// input, in both colourings and with either side to move.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "fuzz/null_output.h"
#include "syzygy/tbprobe.h"
#include "tests/unit/board_text.h"
#include "uci/startup.h"

namespace {

namespace fs = std::filesystem;

// clang-format off
const char* const Tables[] = {
  "KPvK",  "KNvK",  "KBvK",  "KRvK",  "KQvK",  "KPPvK", "KNPvK", "KNNvK", "KBPvK",
  "KBNvK", "KBBvK", "KRPvK", "KRNvK", "KRBvK", "KRRvK", "KQPvK", "KQNvK", "KQBvK",
  "KQRvK", "KQQvK", "KPvKP", "KNvKP", "KNvKN", "KBvKP", "KBvKN", "KBvKB", "KRvKP",
  "KRvKN", "KRvKB", "KRvKR", "KQvKP", "KQvKN", "KQvKB", "KQvKR", "KQvKQ",
};
// clang-format on
constexpr int TableCount = sizeof(Tables) / sizeof(Tables[0]);
const char* const Extensions[2] = {".rtbw", ".rtbz"};

// Positions probed per run: drawn once at start-up, and drawn anew from the
// input bytes, so the index and decoding paths see many different entries.
constexpr int FixedPositions = 192;
constexpr int InputPositions = 64;

std::string scratch;
std::string data_dir;
std::vector<std::string> originals;                // [table][kind]: the real file bytes
std::vector<std::vector<std::string>> fixed_fens;  // [table]

struct Rng : PseudoRandom {
  explicit Rng(uint64_t seed)
      : PseudoRandom(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
  int below(int n) { return int(next() % uint64_t(n)); }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, std::streamsize(size));
}

// FEN text of a random placement of the configuration, or empty when the
// placement is not a playable position (the side not to move in check,
// kings side by side).
std::string random_fen(const std::string& config, Rng& rng) {
  const bool swapped = rng.below(2);
  char board[64] = {};
  bool white = !swapped;
  for (char c : config) {
    if (c == 'v') {
      white = swapped;
      continue;
    }
    int s = 0, tries = 0;
    do s = rng.below(64);
    while ((board[s] || (c == 'P' && (s < 8 || s >= 56))) && ++tries < 64);
    if (board[s]) return {};
    board[s] = white ? c : char(c - 'A' + 'a');
  }
  std::string fen = board_fen(board, rng.below(2) ? White : Black);
  Position pos;
  PositionState st;
  return pos.set_from_fen(fen, false, &st, nullptr) ? fen : std::string();
}

void draw_fens(const std::string& config, Rng& rng, int count, std::vector<std::string>& out) {
  for (int attempts = 0; int(out.size()) < count && attempts < 20 * count; ++attempts) {
    std::string fen = random_fen(config, rng);
    if (!fen.empty()) out.push_back(fen);
  }
}

[[noreturn]] void fail_setup(const std::string& message) {
  std::fprintf(stderr, "fuzz_syzygy: %s\n", message.c_str());
  std::exit(1);
}

void link_real_table(const std::string& file) {
  std::error_code ec;
  fs::remove(scratch + "/" + file, ec);
  fs::create_symlink(data_dir + "/" + file, scratch + "/" + file, ec);
  if (ec) fail_setup("cannot link " + file + " into " + scratch + ": " + ec.message());
}

void remove_scratch() {
  std::error_code ec;
  if (!scratch.empty()) fs::remove_all(scratch, ec);
}

// The damaged file from the input: mode 0 raw, 1 patched, 2 cut short.
uint32_t read24(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16); }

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

uint64_t input_hash(const uint8_t* data, size_t size) {
  uint64_t h = 0xCBF29CE484222325ULL;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3ULL;
  return h;
}

void probe_all(const std::vector<std::string>& fens) {
  for (const std::string& fen : fens) {
    Position pos;
    PositionState st;
    if (!pos.set_from_fen(fen, false, &st, nullptr)) continue;
    ProbeState state;
    tb_query_wdl(pos, &state);
    tb_query_dtz(pos, &state);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The seeds are the real tables: without them there is nothing to damage,
  // and a run would only fuzz the raw-input mode against empty tables.
  const char* env = std::getenv("TOLMARIN_DATA_DIR");
  data_dir = std::string(env && *env ? env : TOLMARIN_DATA_DIR) + "/syzygy";
  for (const char* name : Tables)
    for (const char* ext : Extensions) {
      originals.push_back(read_file(data_dir + "/" + name + ext));
      if (originals.back().empty())
        fail_setup("seed table " + std::string(name) + ext + " not found or empty in " + data_dir +
                   "; set TOLMARIN_DATA_DIR to the test data (default tests/data)");
    }

  set_default_piece_values();
  init_tables();
  scratch =
      (fs::temp_directory_path() / ("tolmarin-fuzz-syzygy-" + std::to_string(::getpid()))).string();
  std::error_code ec;
  fs::create_directories(scratch, ec);
  if (ec) fail_setup("cannot create " + scratch + ": " + ec.message());
  std::atexit(remove_scratch);
  for (const char* name : Tables)
    for (const char* ext : Extensions) link_real_table(std::string(name) + ext);

  Rng rng(20261222);
  fixed_fens.resize(TableCount);
  for (int t = 0; t < TableCount; ++t) {
    draw_fens(Tables[t], rng, FixedPositions, fixed_fens[t]);
    if (fixed_fens[t].empty()) fail_setup(std::string("no positions for ") + Tables[t]);
  }
  std::cout.rdbuf(&null_buffer);
  std::cerr.rdbuf(&null_buffer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int table = data[0] % TableCount;
  const int kind = (data[0] / TableCount) & 1;
  const int mode = data[1] % 3;
  const std::string file = std::string(Tables[table]) + Extensions[kind];
  const std::string path = scratch + "/" + file;

  // A regular file in place of the link, so the real table is never written.
  std::error_code ec;
  fs::remove(path, ec);
  std::string damaged = damaged_file(originals[2 * table + kind], mode, data + 2, size - 2);
  write_file(path, damaged.data(), damaged.size());

  std::vector<std::string> drawn;
  Rng rng(input_hash(data, size));
  draw_fens(Tables[table], rng, InputPositions, drawn);

  tb_init(scratch);
  probe_all(fixed_fens[table]);
  probe_all(drawn);
  // Releases the mappings before the file is replaced.
  tb_init("<empty>");
  link_real_table(file);
  return 0;
}
