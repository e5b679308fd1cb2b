// The in-memory records of one Syzygy table: the configuration it covers, its
// file mapping and the decoding records of each section (side and pawn file).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "board/types.h"
#include "platform/file_mapping.h"

constexpr int TBMaxPieces = 7;
constexpr int TBMaxSymbolLength = 32;

enum class TBKind { Wdl, Dtz };

// Section flag bits.
enum : uint8_t {
  SectionStoresBlackToMove = 1,
  SectionValueMapped = 2,
  SectionWinPlies = 4,
  SectionLossPlies = 8,
  SectionWideMap = 16,
  SectionSingleValue = 128,
};

// Decoding record of one side and file of a table. Offsets are byte offsets
// from the start of the mapped file and have been checked against its size.
struct TableSection {
  uint8_t flags = 0;
  uint8_t single_value = 0;
  int min_length = 0;
  int max_length = 0;
  uint64_t block_size = 0;
  uint64_t span = 0;
  uint32_t block_count = 0;
  uint64_t block_length_count = 0;
  uint64_t sparse_entries = 0;
  uint64_t position_count = 0;
  size_t sparse_offset = 0;
  size_t block_lengths_offset = 0;
  size_t data_offset = 0;
  size_t tree_offset = 0;
  uint16_t lowest[TBMaxSymbolLength] = {};
  uint64_t base[TBMaxSymbolLength] = {};
  std::vector<uint16_t> symbol_lengths;  // values a symbol expands to, minus 1
  uint8_t pieces[TBMaxPieces] = {};
  uint8_t group_length[TBMaxPieces + 1] = {};
  uint64_t group_factor[TBMaxPieces + 1] = {};
  // DTZ value map: first entry's byte offset and entry count per WDL class.
  size_t map_offset[4] = {};
  uint32_t map_count[4] = {};
};

struct TablebaseTable {
  std::atomic<bool> ready{false};
  // Set once a probe found the data inconsistent; the table then fails.
  std::atomic<bool> broken{false};
  MappedFile mapping;  // empty until mapped, or after a failed set-up
  TBKind kind = TBKind::Wdl;
  std::string name;  // e.g. "KRPvKR"
  std::string path;  // the file mapped on first use
  Key key = 0;
  Key mirror_key = 0;
  int piece_count = 0;
  bool has_pawns = false;
  bool has_unique_pieces = false;
  uint8_t pawn_count[2] = {};  // [0] the leading colour's pawns
  // Pieces of the configuration with the first side as white, by piece code.
  int piece_counts[16] = {};
  TableSection sections[2][4];

  bool symmetric() const { return key == mirror_key; }
  int side_count() const { return kind == TBKind::Wdl && !symmetric() ? 2 : 1; }
  int file_count() const { return has_pawns ? 4 : 1; }
};
