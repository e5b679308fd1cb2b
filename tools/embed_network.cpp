// Build tool: checks a network file and writes the C++ source that compiles
// it into a program (the definitions eval/embedded_network.h declares).
//
//   embed_network NETWORK OUTPUT.cpp on|off
//
// "on" makes "Use Network" start on (a program built with EVALFILE=). The
// file must pass every check of the network format (see README, "Network"):
// header fields, layer sizes, payload size and CRC-32. Anything else prints
// one line and exits with status 1, writing nothing, so that the build stops
// before a program without its network could be linked.
//
// The bytes go into one string literal of three-digit octal escapes: every
// compiler the build uses (GCC, Clang, MinGW, emscripten) reads that quickly,
// and none of them has #embed yet. The tool is compiled for the building
// machine, with nothing beyond the standard library.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t HeaderSize = 64;
// The largest network of the format (hidden size 1024): a longer file is
// refused without reading it all.
constexpr std::size_t LargestNetwork = HeaderSize + 2 * 768 * 1024 + 6 * 1024 + 4;

uint32_t read32(const std::vector<unsigned char>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

uint64_t read64(const std::vector<unsigned char>& b, std::size_t at) {
  return uint64_t(read32(b, at)) | uint64_t(read32(b, at + 4)) << 32;
}

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320), as zlib computes it.
uint32_t crc32(const unsigned char* data, std::size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// What is wrong with the file's bytes, or "" for a usable network.
std::string network_fault(const std::vector<unsigned char>& b) {
  if (b.size() < HeaderSize) return "shorter than the 64-byte header";
  if (std::string(b.begin(), b.begin() + 8) != "TOLMNNUE") return "no TOLMNNUE magic";
  if (read32(b, 8) != 1) return "version " + std::to_string(read32(b, 8)) + ", not 1";
  if (read32(b, 12) != 768) return "not 768 inputs";
  const uint32_t hidden = read32(b, 16);
  if (hidden < 32 || hidden > 1024 || hidden % 32 != 0)
    return "hidden size " + std::to_string(hidden) + " is not a multiple of 32 in 32..1024";
  if (read32(b, 20) != 1) return "not 1 output";
  if (read32(b, 24) != 1) return "an activation other than CReLU (1)";
  if (read32(b, 28) != 255 || read32(b, 32) != 1024 || read32(b, 36) != 400)
    return "quantisation other than QA 255, QB 1024, SCALE 400";
  const uint64_t expected = 2ull * 768 * hidden + 2ull * hidden + 4ull * hidden + 4;
  if (read64(b, 40) != expected)
    return "a payload size field that does not match its hidden size";
  if (b.size() - HeaderSize != expected)
    return std::to_string(b.size()) + " bytes where its header makes " +
           std::to_string(expected + HeaderSize);
  if (crc32(b.data() + HeaderSize, b.size() - HeaderSize) != read32(b, 48))
    return "a checksum that does not match its payload";
  return "";
}

bool read_file(const std::string& path, std::vector<unsigned char>& bytes, std::string& fault) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    fault = std::filesystem::exists(path, error) ? "not a regular file" : "no such file";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    fault = "cannot be opened";
    return false;
  }
  unsigned char chunk[65536];
  std::size_t got;
  while (bytes.size() <= LargestNetwork && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) fault = "cannot be read";
  else if (bytes.size() > LargestNetwork) fault = "larger than any network of the format";
  return fault.empty();
}

std::string source_text(const std::vector<unsigned char>& bytes, bool default_on) {
  std::string text =
      "// Written by tools/embed_network.cpp from a checked network file: do not edit.\n"
      "#include \"eval/embedded_network.h\"\n\n"
      "// One byte more than the network: the literal's terminating zero.\n"
      "alignas(64) const unsigned char EmbeddedNetwork[" +
      std::to_string(bytes.size() + 1) + "] =\n";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) text += "    \"";
    const unsigned char c = bytes[i];
    text += '\\';
    text += char('0' + (c >> 6));
    text += char('0' + ((c >> 3) & 7));
    text += char('0' + (c & 7));
    if (i % 32 == 31 || i + 1 == bytes.size()) text += "\"\n";
  }
  text += ";\nconst unsigned long long EmbeddedNetworkSize = " + std::to_string(bytes.size()) +
          ";\nconst bool EmbeddedNetworkDefaultOn = " + (default_on ? "true" : "false") + ";\n";
  return text;
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) == 0 && ok) return true;
  std::remove(path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[3] : "";
  if (mode != "on" && mode != "off") {
    std::fprintf(stderr, "usage: embed_network NETWORK OUTPUT.cpp on|off\n");
    return 2;
  }
  std::vector<unsigned char> bytes;
  std::string fault;
  if (read_file(argv[1], bytes, fault)) fault = network_fault(bytes);
  if (!fault.empty()) {
    std::fprintf(stderr, "network file %s: %s; no program is built\n", argv[1], fault.c_str());
    return 1;
  }
  if (!write_file(argv[2], source_text(bytes, mode == "on"))) {
    std::fprintf(stderr, "embed_network: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
