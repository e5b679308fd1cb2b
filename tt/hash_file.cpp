#include "tt/hash_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/regular_file.h"
#include "tt/transposition_table.h"

// The file is the memory image of the clusters, written and read without
// conversion. Its byte order is little-endian by definition; the field
// offsets are pinned next to HashEntry, and this pins the byte order of the
// 16-bit fields. A big-endian port would swap them on the way in and out.
static_assert(std::endian::native == std::endian::little,
              "the hash file is read and written as a raw little-endian image");

namespace {

constexpr uint64_t Mb = uint64_t(1) << 20;

bool report_failure(const char* what, const std::string& reason) {
  sync_println(std::string("info string Failed to ") + what + " hash file " + TT.file_name + ": " +
                reason);
  return false;
}

}  // namespace

bool save_to_file() {
  if (!TT.table) return report_failure("save", "the table is not allocated");
  // No wait for the search: a save during a search copies the table as it
  // stands, entries being written included.
  uint64_t bytes = TT.cluster_count * ClusterSize;
  std::string error;
  if (!replace_file(TT.file_name, TT.table, bytes, error)) return report_failure("save", error);
  sync_println("info string Hash file " + TT.file_name + " written (" + std::to_string(bytes) +
                " bytes)");
  return true;
}

bool load_from_file(bool large_pages, ClearWorkers workers) {
  InputFile file;
  std::string error;
  if (!open_regular_file(TT.file_name, file, error)) {
    // Nothing to read, yet the size and page mode are re-applied as for any
    // load, so a page mode not yet in force takes effect here too.
    TT.resize(0, large_pages, workers);
    return report_failure("load", error);
  }

  uint64_t length = file.size;
  if (length > MaxHashMb * Mb) {
    close_file(file);
    return report_failure("load",
                          "larger than the largest table (" + std::to_string(MaxHashMb) + " MB)");
  }

  uint64_t mb = length / Mb;
  TT.resize(mb, large_pages, workers);
  if (!TT.table) {
    close_file(file);
    return report_failure("load", "the table is not allocated");
  }
  if (mb > 0 && TT.cluster_count != mb * ClustersPerMb) {
    close_file(file);
    return report_failure("load", "no room for a table of " + std::to_string(mb) + " MB");
  }

  // Only whole clusters, and never more than the table holds.
  uint64_t clusters = std::min(length / ClusterSize, TT.cluster_count);
  TT.fresh_block = false;
  uint64_t got = read_file(file, TT.table, clusters * ClusterSize, error);
  close_file(file);
  if (!error.empty()) return report_failure("load", error);
  sync_println("info string Hash file " + TT.file_name + " read (" +
                std::to_string(got / ClusterSize) + " clusters)");
  return true;
}
