// Network files made in memory for the tests: pseudo-random weights from a
// fixed seed, with the header and checksum the format asks for, and the
// raw weights kept beside the bytes for reference computations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/network.h"

struct TestNetwork {
  int hidden = 0;
  std::vector<int16_t> input_weights;  // [768][hidden]
  std::vector<int16_t> hidden_biases;
  std::vector<int16_t> output_weights;  // [2 * hidden]
  int32_t output_bias = 0;
  std::vector<unsigned char> bytes;  // the file

  int16_t weight(int feature, int node) const {
    return input_weights[size_t(feature) * hidden + node];
  }
};

struct ValueRange {
  int low, high;
};
struct WeightRanges {
  ValueRange input, bias, output;
};
// About the spread of a trained network: accumulators cover the clipped range.
constexpr WeightRanges TrainedLike{{-40, 40}, {-40, 120}, {-127, 127}};
// Every int16 value: accumulators and sums wrap.
constexpr ValueRange AnyInt16{-32768, 32767};
constexpr WeightRanges FullRange{AnyInt16, AnyInt16, AnyInt16};

namespace network_fixture {

inline uint64_t splitmix(uint64_t& state) {
  uint64_t z = state += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline int16_t value_in(uint64_t& state, ValueRange r) {
  return int16_t(r.low + int(splitmix(state) % uint64_t(r.high - r.low + 1)));
}

inline void put(std::vector<unsigned char>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<unsigned char>(i < 8 ? v >> (8 * i) : 0));
}

inline void put_u32(std::vector<unsigned char>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace network_fixture

inline TestNetwork make_test_network(int hidden, uint64_t seed, WeightRanges ranges = TrainedLike) {
  using namespace network_fixture;
  TestNetwork net;
  net.hidden = hidden;
  uint64_t s = seed;
  for (int i = 0; i < NetworkInputs * hidden; ++i)
    net.input_weights.push_back(value_in(s, ranges.input));
  for (int i = 0; i < hidden; ++i) net.hidden_biases.push_back(value_in(s, ranges.bias));
  for (int i = 0; i < 2 * hidden; ++i) net.output_weights.push_back(value_in(s, ranges.output));
  net.output_bias = int32_t(splitmix(s) % 200001) - 100000;

  std::vector<unsigned char> payload;
  for (int16_t w : net.input_weights) put(payload, uint16_t(w), 2);
  for (int16_t b : net.hidden_biases) put(payload, uint16_t(b), 2);
  for (int16_t w : net.output_weights) put(payload, uint16_t(w), 2);
  put(payload, uint32_t(net.output_bias), 4);

  std::vector<unsigned char>& out = net.bytes;
  out.assign(NetworkMagic, NetworkMagic + 8);
  for (uint32_t field :
       {NetworkVersion, uint32_t(NetworkInputs), uint32_t(hidden), 1u, NetworkActivationCrelu,
        uint32_t(NetworkQA), uint32_t(NetworkQB), uint32_t(NetworkScale)})
    put(out, field, 4);
  put(out, payload.size(), 8);
  put(out, crc32_of(payload.data(), payload.size()), 4);
  put(out, 0, 12);
  out.insert(out.end(), payload.begin(), payload.end());
  return net;
}

// Writes the header's checksum field anew for the payload the bytes hold.
inline void reseal(std::vector<unsigned char>& bytes) {
  network_fixture::put_u32(
      bytes, NetworkField::Checksum,
      crc32_of(bytes.data() + NetworkHeaderSize, bytes.size() - NetworkHeaderSize));
}

inline void install_test_network(const TestNetwork& net, const std::string& name = "test") {
  std::string error;
  ASSERT_TRUE(load_network_bytes(net.bytes.data(), net.bytes.size(), name, error)) << error;
}

// A file of the bytes in the system's temporary folder, removed with the object.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& name, const std::vector<unsigned char>& bytes)
      : path(::testing::TempDir() + name) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~TempFile() { std::remove(path.c_str()); }
};
