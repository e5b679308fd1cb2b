// The evaluation network: its file format, the loader that checks a file
// before using a byte of it, and the network in use.
//
// Architecture. 768 inputs per perspective: for the perspective p (White or
// Black) and a piece of colour c, type t (pawn 0 ... king 5) on square s
// (a1 = 0 ... h8 = 63) the input
//   feature(p, c, t, s) = (c == p ? 0 : 384) + 64 * t + (p == White ? s : s ^ 56).
// One hidden layer (the accumulator) of H nodes per perspective, the same
// weights for both: acc_p[i] = b1[i] + sum over active features f of W1[f][i].
// Clipped activation crelu(x) = clamp(x, 0, QA), then one output, the side
// to move's half first:
//   out = b2 + sum_i crelu(acc_stm[i]) * W2[i] + sum_i crelu(acc_other[i]) * W2[H + i]
// and the score in centipawns from the side to move's view
//   cp = (int64_t)out * SCALE / (QA * QB)        (truncated toward zero).
// Quantisation: QA = 255, QB = 1024, SCALE = 400; W1, b1 and W2 are int16, b2
// int32. The arithmetic is integer throughout (int16 accumulators, int32
// output, both wrapping), so every instruction set gives the same result.
//
// File format, little-endian. A 64-byte header:
//   offset  size  field
//        0     8  magic, the bytes "TOLMNNUE"
//        8     4  version, uint32 = 1
//       12     4  inputs, uint32 = 768
//       16     4  hidden H, uint32: a multiple of 32 from 32 to 1024
//       20     4  outputs, uint32 = 1
//       24     4  activation, uint32: 1 = CReLU
//       28     4  QA, int32 = 255
//       32     4  QB, int32 = 1024
//       36     4  SCALE, int32 = 400
//       40     8  payload size in bytes, uint64 = the file size - 64
//       48     4  CRC-32 of the payload (IEEE 802.3, reflected polynomial
//                 0xEDB88320, initial value and final xor 0xFFFFFFFF: the
//                 same as zlib's crc32)
//       52    12  reserved, zero
// then the payload: W1 int16[768][H] feature-major (all H weights of input 0,
// then input 1, ...), b1 int16[H], W2 int16[2H] (side to move's half first),
// b2 int32; 2 * 768 * H + 2 * H + 4 * H + 4 bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Architecture and quantisation.
constexpr int NetworkInputs = 768;
constexpr int NetworkMinHidden = 32;
constexpr int NetworkMaxHidden = 1024;
// Every vector path works on whole blocks of this many accumulator nodes.
constexpr int NetworkHiddenStep = 32;
constexpr int NetworkQA = 255;
// The output weights' step: trained output weights are small (a few
// hundredths), and a coarser step costs the network its precision.
constexpr int NetworkQB = 1024;
// The largest output weight the trainer writes.
constexpr int NetworkMaxOutputWeight = 4000;
constexpr int NetworkScale = 400;
constexpr uint32_t NetworkVersion = 1;
constexpr uint32_t NetworkActivationCrelu = 1;

// Header layout.
constexpr char NetworkMagic[8] = {'T', 'O', 'L', 'M', 'N', 'N', 'U', 'E'};
constexpr size_t NetworkHeaderSize = 64;
namespace NetworkField {
constexpr size_t Magic = 0, Version = 8, Inputs = 12, Hidden = 16, Outputs = 20, Activation = 24,
                 QA = 28, QB = 32, Scale = 36, PayloadSize = 40, Checksum = 48, Reserved = 52;
}  // namespace NetworkField
static_assert(NetworkField::Version == NetworkField::Magic + sizeof NetworkMagic);
static_assert(NetworkField::PayloadSize == NetworkField::Scale + 4);
static_assert(NetworkField::Checksum == NetworkField::PayloadSize + 8);
static_assert(NetworkField::Reserved + 12 == NetworkHeaderSize);
static_assert(NetworkMaxHidden % NetworkHiddenStep == 0 && NetworkMinHidden == NetworkHiddenStep);
// The output fits 32 bits for every file the trainer writes: |crelu| <= QA,
// |W2| <= NetworkMaxOutputWeight, 2 * H terms, and b2.
static_assert(int64_t(NetworkQA) * NetworkMaxOutputWeight * 2 * NetworkMaxHidden <
              (int64_t(1) << 31) - (int64_t(1) << 25));

constexpr uint64_t network_payload_size(uint64_t hidden) {
  return 2 * NetworkInputs * hidden + 2 * hidden + 4 * hidden + 4;
}
constexpr uint64_t NetworkMaxFileSize = NetworkHeaderSize + network_payload_size(NetworkMaxHidden);
static_assert(network_payload_size(256) == 394756);

// CRC-32 as the header's checksum field uses it.
uint32_t crc32_of(const unsigned char* data, size_t size);

// The weights, decoded. A row of input_weights holds the hidden weights of
// one input: input f's row starts at f * hidden. Rows and halves start on
// 64-byte boundaries, since the hidden size is a multiple of 32.
struct Network {
  int hidden = 0;
  int32_t output_bias = 0;
  alignas(64) int16_t input_weights[NetworkInputs * NetworkMaxHidden];
  alignas(64) int16_t hidden_biases[NetworkMaxHidden];
  alignas(64) int16_t output_weights[2 * NetworkMaxHidden];

  const int16_t* row(int feature) const { return input_weights + feature * hidden; }
};

// Checks the bytes of a network file and decodes them into the network.
// False, with the reason in error and the network untouched, when anything
// is wrong with them.
bool read_network(const unsigned char* data, uint64_t size, Network& network, std::string& error);

// The network in use. Replacing it is for the command loop, while no search
// runs; the search reads it without locks.
const Network* active_network();
// Each replacement has a new number, so that accumulators of an earlier
// network are never taken for this one's.
uint32_t network_generation();

// Loads a network file (only a regular file is opened), or the network built
// into the program. On success it becomes the active one; on failure the
// active one stays and error says why.
bool load_network_file(const std::string& path, std::string& error);
bool load_embedded_network(std::string& error);
// The same from the bytes of a network file in memory, under the name given.
bool load_network_bytes(const unsigned char* data, uint64_t size, const std::string& name,
                        std::string& error);
// The name of the file the active network came from, or "<embedded>".
const std::string& active_network_name();

// Whether the search evaluates with the network: asked for, and one loaded.
// The command loop sets it; the search threads read it at every evaluation.
void set_network_requested(bool on);
extern std::atomic<bool> NetworkInUse;
inline bool network_in_use() { return NetworkInUse.load(std::memory_order_relaxed); }

// The network's score of the side to move in centipawns, from the output
// sum (bias included).
constexpr int network_centipawns(int32_t output) {
  return static_cast<int>(int64_t(output) * NetworkScale / (NetworkQA * NetworkQB));
}
