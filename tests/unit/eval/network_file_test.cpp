// The network loader: a valid file of any allowed size loads exactly; every
// kind of bad file is refused with its reason, and the network in use stays.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "eval/embedded_network.h"
#include "eval/network.h"
#include "network_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Overwrites four bytes in place, low byte first, and leaves the checksum field alone. The
// checksum covers only the payload, so a changed header field does not spoil it.
void set_u32(Bytes& b, size_t at, uint32_t v) { network_fixture::put_u32(b, at, v); }

// The network in use, as far as a failed load must leave it.
struct ActiveSnapshot {
  // The initialisers run when the object is made, so each ActiveSnapshot() reads the state at that
  // moment. A reload of equal weights would still show in the generation.
  const Network* network = active_network();
  uint32_t generation = network_generation();
  std::string name = active_network_name();
  bool operator==(const ActiveSnapshot&) const = default;
};

// 0xCBF43926 is the usual CRC-32 check value for the digits 1 to 9. Empty input gives 0, even with
// a null pointer.
TEST(NetworkFile, ChecksumIsZlibsCrc32) {
  const std::string text = "123456789";
  EXPECT_EQ(crc32_of(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
            0xCBF43926u);
  EXPECT_EQ(crc32_of(nullptr, 0), 0u);
}

TEST(NetworkFile, LoadsEveryAllowedSizeExactly) {
  for (int hidden : {32, 256, 1024}) {
    SCOPED_TRACE(hidden);
    const TestNetwork net = make_test_network(hidden, 7 + hidden);
    TempFile file("network_" + std::to_string(hidden) + ".nnue", net.bytes);
    // Read before the load, since a successful load must raise the generation by exactly one.
    const uint32_t generation = network_generation();
    std::string error;
    ASSERT_TRUE(load_network_file(file.path, error)) << error;
    EXPECT_EQ(network_generation(), generation + 1);
    EXPECT_EQ(active_network_name(), file.path);
    // Fetched again after each load, because the next one puts another network in use.
    const Network& n = *active_network();
    // Stops here on a mismatch, as the checks below index by hidden.
    ASSERT_EQ(n.hidden, hidden);
    // First, last and middle features of the 768, so that a wrong row stride or a shifted row
    // shows up.
    for (int f : {0, 1, 383, 384, 767})
      for (int i : {0, 1, hidden - 1}) EXPECT_EQ(n.row(f)[i], net.weight(f, i)) << f << " " << i;
    for (int i : {0, hidden - 1}) {
      EXPECT_EQ(n.hidden_biases[i], net.hidden_biases[i]);
      EXPECT_EQ(n.output_weights[i], net.output_weights[i]);
      // The output weights are two runs of hidden values; this checks both ends of the second.
      EXPECT_EQ(n.output_weights[hidden + i], net.output_weights[hidden + i]);
    }
    EXPECT_EQ(n.output_bias, net.output_bias);
  }
}

TEST(NetworkFile, EmbeddedNetworkLoads) {
  std::string error;
  ASSERT_TRUE(load_embedded_network(error)) << error;
  EXPECT_EQ(active_network_name(), "<embedded>");
  // Header plus the payload computed from the loaded hidden size has to account for every embedded
  // byte.
  EXPECT_EQ(uint64_t(NetworkHeaderSize + network_payload_size(active_network()->hidden)),
            EmbeddedNetworkSize);
}

struct BadBytes {
  const char* what;
  // Edits a valid file's bytes in place.
  std::function<void(Bytes&)> damage;
  const char* reason;  // part of the error text
};

// Each damage alone; where it touches the header, the checksum is written
// anew, so that the header's own check has to catch it.
const std::vector<BadBytes>& bad_bytes() {
  // Several cases also fix the order of the checks: a truncated file no longer matches its
  // checksum either, but has to be reported as a wrong size. The header is 64 bytes, so size - 62
  // claims a payload two bytes too long.
  static const std::vector<BadBytes> cases = {
      {"empty", [](Bytes& b) { b.clear(); }, "too short"},
      {"header cut short", [](Bytes& b) { b.resize(NetworkHeaderSize - 1); }, "too short"},
      {"magic", [](Bytes& b) { b[3] = 'X'; }, "not a network file"},
      {"version", [](Bytes& b) { set_u32(b, NetworkField::Version, 2); }, "version 2"},
      {"inputs", [](Bytes& b) { set_u32(b, NetworkField::Inputs, 769); }, "inputs"},
      {"outputs", [](Bytes& b) { set_u32(b, NetworkField::Outputs, 2); }, "outputs"},
      {"activation", [](Bytes& b) { set_u32(b, NetworkField::Activation, 2); }, "activation"},
      {"hidden not a multiple of 32",
       [](Bytes& b) {
         // A whole file for 48 nodes: only the size rule refuses it.
         set_u32(b, NetworkField::Hidden, 48);
         // In the fixture's layout 48 nodes need 1542 * 48 + 4 = 74020 payload bytes, so the file
         // shrinks to 74084.
         b.resize(NetworkHeaderSize + network_payload_size(48));
         network_fixture::put_u32(b, NetworkField::PayloadSize, uint32_t(network_payload_size(48)));
         // Has to follow the resize, because it hashes the payload bytes present at that point.
         reseal(b);
       },
       "hidden layer of 48"},
      {"hidden too large", [](Bytes& b) { set_u32(b, NetworkField::Hidden, 2048); },
       "hidden layer"},
      {"hidden zero", [](Bytes& b) { set_u32(b, NetworkField::Hidden, 0); }, "hidden layer"},
      {"QA", [](Bytes& b) { set_u32(b, NetworkField::QA, 256); }, "quantisation"},
      {"QB", [](Bytes& b) { set_u32(b, NetworkField::QB, 32); }, "quantisation"},
      {"SCALE", [](Bytes& b) { set_u32(b, NetworkField::Scale, 401); }, "quantisation"},
      {"payload size field",
       [](Bytes& b) { set_u32(b, NetworkField::PayloadSize, uint32_t(b.size() - 62)); },
       "payload size"},
      {"payload size field's high half",
       [](Bytes& b) { set_u32(b, NetworkField::PayloadSize + 4, 1); }, "payload size"},
      {"truncated", [](Bytes& b) { b.pop_back(); }, "wrong size"},
      {"a byte too many", [](Bytes& b) { b.push_back(0); }, "wrong size"},
      {"damaged weight", [](Bytes& b) { b[NetworkHeaderSize + 1000] ^= 0x10; }, "checksum"},
      {"damaged output bias", [](Bytes& b) { b.back() ^= 0x80; }, "checksum"},
      {"checksum field", [](Bytes& b) { b[NetworkField::Checksum] ^= 1; }, "checksum"},
  };
  return cases;
}

TEST(NetworkFile, BadBytesAreRefusedAndTheNetworkStays) {
  // Gives the test a known network to keep, whatever earlier tests left in use.
  install_test_network(make_test_network(64, 1), "kept");
  const ActiveSnapshot before;
  for (const BadBytes& c : bad_bytes()) {
    SCOPED_TRACE(c.what);
    // A fresh valid file for each case, so damage never adds up. Its seed differs from the
    // installed network's.
    Bytes bytes = make_test_network(64, 2).bytes;
    c.damage(bytes);
    std::string error;
    EXPECT_FALSE(load_network_bytes(bytes.data(), bytes.size(), "bad", error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(ActiveSnapshot() == before);

    // The same bytes again through the file path. With no bytes the file still exists, so the
    // empty case is refused as too short and not as missing.
    TempFile file("bad.nnue", bytes);
    // Without this, the reason left by the first load could satisfy the search below.
    error.clear();
    EXPECT_FALSE(load_network_file(file.path, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(ActiveSnapshot() == before);
  }
}

TEST(NetworkFile, WhatIsNoNetworkFileIsRefusedAndTheNetworkStays) {
  install_test_network(make_test_network(32, 3), "kept");
  const ActiveSnapshot before;

  const std::string dir = ::testing::TempDir();
  const std::string fifo = dir + "network.fifo";
  // mkfifo fails if the path exists, so a pipe left by an interrupted run is removed first.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the limit. The content is no valid network either, so the expected reason shows
  // that size is judged first.
  TempFile huge("huge.nnue", Bytes(NetworkMaxFileSize + 1, 0));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir + "no-such-network.nnue", "No such file"},
      {dir, "not a regular file"},
      {fifo, "not a regular file"},  // never waits for a writer
      {huge.path, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(load_network_file(c.path, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(ActiveSnapshot() == before);
  }
  // The pipe has no TempFile to remove it, unlike the huge file.
  std::remove(fifo.c_str());
}

// The network stays installed throughout and only the request changes. Ending with false leaves
// the request off for tests that run later in the same process.
TEST(NetworkFile, UseFollowsTheRequestOnlyWithANetwork) {
  install_test_network(make_test_network(32, 4));
  set_network_requested(true);
  EXPECT_TRUE(network_in_use());
  set_network_requested(false);
  EXPECT_FALSE(network_in_use());
}

}  // namespace
