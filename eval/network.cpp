/*
 * Loads evaluation networks and keeps the one in use. Files, the built-in network and bytes in
 * memory all pass through the same steps: the header is checked, then the checksum, and only then
 * are the weights decoded into a separate object. The active network is swapped after all of that
 * has succeeded, so a failed load leaves the former one in place. Its name, generation number and
 * in-use flag change along with it, without a lock.
 */
#include "eval/network.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "eval/embedded_network.h"
#include "platform/regular_file.h"

std::atomic<bool> NetworkInUse{false};

namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Eight steps, low bit first, to match the reflected polynomial. For n = 128 seven plain
    // shifts leave 1, and the eighth makes the entry 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> CrcTable = make_crc_table();

uint32_t read_u32(const unsigned char* p) {
  // Assembling the value from single bytes gives the same result on any host byte order and needs
  // no alignment.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t read_u64(const unsigned char* p) { return read_u32(p) | uint64_t(read_u32(p + 4)) << 32; }
// Going through uint16_t keeps the bit pattern, so the bytes FF FF become -1.
int16_t read_i16(const unsigned char* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// Fills count int16 values from their little-endian bytes; returns the byte after them.
const unsigned char* read_i16s(const unsigned char* p, int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i, p += 2) out[i] = read_i16(p);
  return p;
}

// The header's verdict on the file: empty when it describes a network of
// this format whose payload fills the rest of the file.
std::string header_error(const unsigned char* data, uint64_t size) {
  // This test must come first: the reads below reach into all parts of the 64-byte header, and the
  // subtraction at the end would wrap for a smaller size.
  if (size < NetworkHeaderSize)
    return "too short for a network file (" + std::to_string(size) + " bytes)";
  if (std::memcmp(data + NetworkField::Magic, NetworkMagic, sizeof NetworkMagic) != 0)
    return "not a network file (no TOLMNNUE at its start)";
  const uint32_t version = read_u32(data + NetworkField::Version);
  if (version != NetworkVersion)
    return "network format version " + std::to_string(version) + ", this program reads version " +
           std::to_string(NetworkVersion);
  auto field_is = [&](size_t offset, uint32_t expected) {
    return read_u32(data + offset) == expected;
  };
  if (!field_is(NetworkField::Inputs, NetworkInputs))
    return "wrong number of inputs (" + std::to_string(read_u32(data + NetworkField::Inputs)) +
           ", must be 768)";
  if (!field_is(NetworkField::Outputs, 1))
    return "wrong number of outputs (" + std::to_string(read_u32(data + NetworkField::Outputs)) +
           ", must be 1)";
  if (!field_is(NetworkField::Activation, NetworkActivationCrelu))
    return "unknown activation " + std::to_string(read_u32(data + NetworkField::Activation));
  const uint32_t hidden = read_u32(data + NetworkField::Hidden);
  // The upper limit keeps the decoded weights inside the fixed arrays of Network, and the step
  // suits code that works on whole blocks of 32 nodes.
  if (hidden < NetworkMinHidden || hidden > NetworkMaxHidden || hidden % NetworkHiddenStep != 0)
    return "hidden layer of " + std::to_string(hidden) +
           " nodes (a multiple of 32 from 32 to 1024 is needed)";
  if (!field_is(NetworkField::QA, NetworkQA) || !field_is(NetworkField::QB, NetworkQB) ||
      !field_is(NetworkField::Scale, NetworkScale))
    return "wrong quantisation (QA 255, QB 1024 and SCALE 400 are needed)";
  const uint64_t payload = read_u64(data + NetworkField::PayloadSize);
  // Together with the next test this ties the file size to the hidden size, so decoding cannot run
  // past the data. 32 nodes need 49152 + 64 + 128 + 4 = 49348 bytes, hence a file of 49412.
  if (payload != network_payload_size(hidden))
    return "payload size " + std::to_string(payload) + " does not match " + std::to_string(hidden) +
           " hidden nodes (" + std::to_string(network_payload_size(hidden)) + " bytes)";
  if (payload != size - NetworkHeaderSize)
    return "wrong size: " + std::to_string(size) + " bytes, the header asks for " +
           std::to_string(NetworkHeaderSize + payload);
  return "";
}

// The active network and its provenance. Replaced only by the command loop
// while no search runs.
std::unique_ptr<Network> Active;
std::string ActiveName;
uint32_t Generation = 0;
bool Requested = false;

// Called after a load and after a request, so the two may come in either order. The relaxed store
// publishes only the flag, not the weights behind it, which is why a swap must not overlap a
// search.
void update_use() { NetworkInUse.store(Requested && Active, std::memory_order_relaxed); }

}  // namespace

// Checks and decodes into a fresh network, which then replaces the active one.
bool load_network_bytes(const unsigned char* data, uint64_t size, const std::string& name,
                        std::string& error) {
  auto network = std::make_unique<Network>();
  if (!read_network(data, size, *network, error)) return false;
  // Frees the previous network, so a pointer obtained earlier from active_network() is dangling
  // from here on.
  Active = std::move(network);
  ActiveName = name;
  // Counts even when the same file is loaded again; the first network gets number 1.
  ++Generation;
  update_use();
  return true;
}

uint32_t crc32_of(const unsigned char* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = CrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool read_network(const unsigned char* data, uint64_t size, Network& network, std::string& error) {
  // Assigning in both cases also clears a message left over from an earlier call.
  error = header_error(data, size);
  if (!error.empty()) return false;
  const unsigned char* payload = data + NetworkHeaderSize;
  const uint32_t expected = read_u32(data + NetworkField::Checksum);
  const uint32_t actual = crc32_of(payload, size_t(size - NetworkHeaderSize));
  if (actual != expected) {
    error = "checksum mismatch (the file is damaged)";
    return false;
  }

  const int hidden = int(read_u32(data + NetworkField::Hidden));
  network.hidden = hidden;
  // Rows are packed at the file's own width, not at the maximum, as Network::row expects: with 256
  // nodes, input 2 starts at 512. Each call returns where the next array begins, so the order must
  // follow the file format.
  const unsigned char* p =
      read_i16s(payload, network.input_weights, size_t(NetworkInputs) * hidden);
  p = read_i16s(p, network.hidden_biases, size_t(hidden));
  p = read_i16s(p, network.output_weights, size_t(2 * hidden));
  network.output_bias = int32_t(read_u32(p));
  return true;
}

// Null until a load has succeeded.
const Network* active_network() { return Active.get(); }
uint32_t network_generation() { return Generation; }
const std::string& active_network_name() { return ActiveName; }

bool load_network_file(const std::string& path, std::string& error) {
  InputFile file;
  if (!open_regular_file(path, file, error)) return false;
  // Nothing larger than the largest network is read at all.
  if (file.size > NetworkMaxFileSize) {
    error = "too large for a network file (" + std::to_string(file.size) + " bytes)";
    close_file(file);
    return false;
  }
  std::vector<unsigned char> bytes(size_t(file.size));
  const uint64_t got = read_file(file, bytes.data(), bytes.size(), error);
  // Closed before the result is examined, so the short-read return does not leak the file.
  close_file(file);
  if (got != bytes.size()) {
    // A read can come up short without a message of its own, for instance when the file shrank
    // after its size was taken.
    if (error.empty()) error = "the file ended early";
    return false;
  }
  return load_network_bytes(bytes.data(), bytes.size(), path, error);
}

bool load_embedded_network(std::string& error) {
  // Without this test an absent network would be reported as a file that is too short.
  if (EmbeddedNetworkSize == 0) {
    error = "no network is built into this program";
    return false;
  }
  return load_network_bytes(EmbeddedNetwork, EmbeddedNetworkSize, "<embedded>", error);
}

void set_network_requested(bool on) {
  Requested = on;
  update_use();
}
