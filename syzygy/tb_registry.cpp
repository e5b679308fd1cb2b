/*
 * Keeps the tables found on disk and finds one by a position's material key. tb_init walks a fixed
 * list of configurations and registers those whose WDL file exists, without opening any. tb_lookup
 * then turns a key into a slot pointing at the WDL and DTZ tables, and tb_table_ready maps and
 * sets up a table on first use. The registry points into the two deques, so both are emptied and
 * rebuilt together, by tb_init alone.
 */
#include "syzygy/tb_registry.h"

#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <vector>

#include "board/position.h"
#include "platform/console.h"
#include "platform/file_mapping.h"
#include "syzygy/tb_decoder.h"
#include "syzygy/tb_encoding.h"
#include "syzygy/tbprobe.h"

int tb_largest_table = 0;

namespace {

constexpr uint32_t WdlMagic = 0x5D23E871;
constexpr uint32_t DtzMagic = 0xA50C66D7;

// Deques: tables never move once created, so registry pointers stay valid.
std::deque<TablebaseTable> wdl_tables;
std::deque<TablebaseTable> dtz_tables;
TBRegistrySlot registry[TBRegistrySize + 1];  // the last slot stays empty
std::vector<std::string> search_dirs;

std::mutex& setup_lock(TBKind kind) {
  static std::mutex wdl_lock, dtz_lock;
  return kind == TBKind::Wdl ? wdl_lock : dtz_lock;
}

void split_path(const std::string& path) {
  search_dirs.clear();
  std::string dir;
  // The separator appended to the path closes the last directory, and empty pieces are dropped:
  // with ';' as separator, "x;;y" gives x and y.
  for (char c : path + path_list_separators()[0]) {
    bool separator = false;
    for (const char* p = path_list_separators(); *p; ++p) separator |= c == *p;
    if (!separator) {
      dir += c;
    } else if (!dir.empty()) {
      search_dirs.push_back(dir);
      dir.clear();
    }
  }
}

// The first directory of the search path where the file can be read, as a
// full path; empty when none.
std::string find_file(const std::string& file) {
  for (const std::string& dir : search_dirs)
    if (file_readable(dir + "/" + file)) return dir + "/" + file;
  return {};
}

// Linear probing from the key's home slot. A symmetric configuration has equal key and mirror key,
// so its second insertion overwrites its own slot.
void registry_insert(Key key, TablebaseTable* wdl, TablebaseTable* dtz) {
  TBRegistrySlot entry{dtz, wdl, key};
  uint32_t home = uint32_t(key % TBRegistrySize);
  for (uint32_t slot = home; slot < TBRegistrySize; ++slot) {
    TBRegistrySlot& occupant = registry[slot];
    if (!occupant.wdl || occupant.key == entry.key) {
      occupant = entry;
      return;
    }
    // Robin Hood: an occupant nearer its home slot yields to the entry.
    uint32_t occupant_home = uint32_t(occupant.key % TBRegistrySize);
    // The later home means the occupant has travelled less far. With homes 10 and 12 meeting at
    // slot 12, the entry from 10 takes the slot and the other is carried on to 13.
    if (occupant_home > home) {
      std::swap(entry, occupant);
      home = occupant_home;
    }
  }
  // Probing doesn't wrap round, so a crowded end of the table can lead here even while earlier
  // slots are free.
  std::cerr << "TB hash table size too low!" << std::endl;
  std::exit(1);
}

// Must give the same value as Position::material_key(), which is compared with it. Two white rooks
// contribute the rook's numbers 0 and 1.
Key material_key_of(const int counts[16]) {
  Key k = 0;
  for (Piece pc = WhitePawn; pc <= BlackKing; ++pc)
    for (int i = 0; i < counts[pc]; ++i) k ^= PieceSquareKeys[pc][i];
  return k;
}

// One configuration: the first side's piece kinds and the second's, kings
// not included.
struct Candidate {
  int first[TBMaxPieces];
  int first_count = 0;
  int second[TBMaxPieces];
  int second_count = 0;
};

// Expects a newly created table: the counts are incremented and has_unique_pieces is only ever
// set, not cleared.
void fill_configuration(TablebaseTable& t, const Candidate& c, TBKind kind,
                        const std::string& name) {
  t.kind = kind;
  t.name = name;
  t.piece_counts[WhiteKing] = t.piece_counts[BlackKing] = 1;
  for (int i = 0; i < c.first_count; ++i) ++t.piece_counts[make_piece(White, c.first[i])];
  for (int i = 0; i < c.second_count; ++i) ++t.piece_counts[make_piece(Black, c.second[i])];

  int mirrored[16] = {};
  for (Piece pc = WhitePawn; pc <= BlackKing; ++pc) mirrored[pc ^ 8] = t.piece_counts[pc];
  t.key = material_key_of(t.piece_counts);
  t.mirror_key = material_key_of(mirrored);
  t.piece_count = 2 + c.first_count + c.second_count;

  int white_pawns = t.piece_counts[WhitePawn], black_pawns = t.piece_counts[BlackPawn];
  t.has_pawns = white_pawns + black_pawns > 0;
  // Kings are left out, as each side has exactly one. KRRvK has no unique piece and KRRvKP has
  // one; the decoder sizes the leading group of pawnless tables by this.
  for (PieceType pt = Pawn; pt < King; ++pt)
    if (t.piece_counts[make_piece(White, pt)] == 1 || t.piece_counts[make_piece(Black, pt)] == 1)
      t.has_unique_pieces = true;
  // The side with fewer pawns leads, but never a side without pawns.
  bool white_leads = !black_pawns || (white_pawns && black_pawns >= white_pawns);
  // KPPvKP gives 1 and 2 with black leading, while KPPvK gives 2 and 0 because black has no pawns.
  // On equal counts white leads.
  t.pawn_count[0] = uint8_t(white_leads ? white_pawns : black_pawns);
  t.pawn_count[1] = uint8_t(white_leads ? black_pawns : white_pawns);
}

int wdl_table_count = 0;

void register_table(const Candidate& c) {
  std::string name = "K";
  for (int i = 0; i < c.first_count; ++i) name += PieceChars[c.first[i]];
  name += "vK";
  for (int i = 0; i < c.second_count; ++i) name += PieceChars[c.second[i]];
  // Only the WDL file decides; a missing DTZ file shows up when that table is first used.
  if (find_file(name + ".rtbw").empty()) return;

  TablebaseTable& wdl = wdl_tables.emplace_back();
  TablebaseTable& dtz = dtz_tables.emplace_back();
  fill_configuration(wdl, c, TBKind::Wdl, name);
  fill_configuration(dtz, c, TBKind::Dtz, name);
  tb_largest_table = std::max(tb_largest_table, wdl.piece_count);
  ++wdl_table_count;
  // Both colourings lead to the same pair of tables; the decoder flips the board when the
  // position's key is not t.key.
  registry_insert(wdl.key, &wdl, &dtz);
  registry_insert(wdl.mirror_key, &wdl, &dtz);
}

// Every configuration of up to seven pieces in the fixed order of the
// registry: the first side's kinds descend, pawn counting lowest.
void register_all_candidates() {
  auto add = [](std::initializer_list<int> first, std::initializer_list<int> second) {
    Candidate c;
    for (int p : first) c.first[c.first_count++] = p;
    for (int q : second) c.second[c.second_count++] = q;
    register_table(c);
  };
  for (int p1 = Pawn; p1 <= Queen; ++p1) {
    add({p1}, {});
    for (int p2 = Pawn; p2 <= p1; ++p2) {
      add({p1, p2}, {});
      add({p1}, {p2});
      for (int q1 = Pawn; q1 <= Queen; ++q1) add({p1, p2}, {q1});
      for (int p3 = Pawn; p3 <= p2; ++p3) {
        add({p1, p2, p3}, {});
        for (int p4 = Pawn; p4 <= p3; ++p4) {
          add({p1, p2, p3, p4}, {});
          for (int p5 = Pawn; p5 <= p4; ++p5) add({p1, p2, p3, p4, p5}, {});
          for (int q1 = Pawn; q1 <= Queen; ++q1) add({p1, p2, p3, p4}, {q1});
        }
        for (int q1 = Pawn; q1 <= Queen; ++q1) {
          add({p1, p2, p3}, {q1});
          for (int q2 = Pawn; q2 <= q1; ++q2) add({p1, p2, p3}, {q1, q2});
        }
      }
      // With equal numbers on both sides, the second pair never ranks above the first, so mirror
      // images aren't registered twice. For queen and rook against a queen, q2 stops at the rook:
      // KQRvKQQ is reached as the mirror of KQQvKQR.
      for (int q1 = Pawn; q1 <= p1; ++q1)
        for (int q2 = Pawn; q2 <= (q1 == p1 ? p2 : q1); ++q2) add({p1, p2}, {q1, q2});
    }
  }
}

void release_tables(std::deque<TablebaseTable>& tables) {
  for (TablebaseTable& t : tables) unmap_file(t.mapping);
  tables.clear();
}

void report_corrupt(const std::string& path) {
  sync_println("info string Corrupted table in file " + path);
}

// Maps the table's file and checks its size and magic; false (with the
// message for the user) when the table cannot be used.
bool map_table_file(TablebaseTable& t) {
  const std::string file = t.name + (t.kind == TBKind::Wdl ? ".rtbw" : ".rtbz");
  const std::string path = find_file(file);
  if (path.empty()) return false;
  t.path = path;

  int error = 0;
  MapResult result = map_file(path, t.mapping, error);
  if (result == MapResult::CannotOpen) return false;
  if (result == MapResult::MappingFailed) {
    std::cerr << "CreateFileMapping() failed" << std::endl;
    return false;
  }
  if (result == MapResult::MapFailed) {
    std::cerr << "MapViewOfFile() failed, name = " << path << ", error = " << error << std::endl;
    return false;
  }
  // Sizes such as 80 or 144 pass and 128 fails. Passing also guarantees 16 bytes, enough for
  // reading the magic below.
  if (result == MapResult::EmptyFile || t.mapping.size % 64 != 16) {
    std::cerr << "Corrupt tablebase file " << path << std::endl;
    unmap_file(t.mapping);
    return false;
  }

  const uint8_t* d = t.mapping.data;
  uint32_t magic =
      uint32_t(d[0]) | (uint32_t(d[1]) << 8) | (uint32_t(d[2]) << 16) | (uint32_t(d[3]) << 24);
  if (magic != (t.kind == TBKind::Wdl ? WdlMagic : DtzMagic)) {
    std::cerr << "Corrupted table in file " << path << std::endl;
    unmap_file(t.mapping);
    return false;
  }
  if (!setup_table(t)) {
    report_corrupt(path);
    unmap_file(t.mapping);
    return false;
  }
  return true;
}

}  // namespace

// The loop needs no bound because insertion never writes the last slot, so an absent key ends at
// an empty one.
const TBRegistrySlot* tb_lookup(Key key) {
  for (uint32_t slot = uint32_t(key % TBRegistrySize);; ++slot) {
    if (!registry[slot].wdl) return nullptr;
    if (registry[slot].key == key) return &registry[slot];
  }
}

// "Ready" means that set-up was attempted, not that it succeeded. A failed table is not tried
// again until tb_init rebuilds the registry; success is judged by mapping.data.
bool tb_table_ready(TablebaseTable& t) {
  // Double-checked: the acquire pairs with the release below, so a thread
  // that sees "ready" also sees the finished set-up.
  if (t.ready.load(std::memory_order_acquire))
    return t.mapping.data && !t.broken.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(setup_lock(t.kind));
  // Another thread may have finished the set-up while this one waited for the lock.
  if (!t.ready.load(std::memory_order_relaxed)) {
    map_table_file(t);
    t.ready.store(true, std::memory_order_release);
  }
  return t.mapping.data && !t.broken.load(std::memory_order_relaxed);
}

void tb_report_broken(TablebaseTable& t) {
  // The exchange returns the old value, so only the first thread to find the damage prints the
  // message.
  if (!t.broken.exchange(true)) report_corrupt(t.path);
}

int tb_table_count() { return wdl_table_count; }

// Takes no lock and destroys the tables, so no other thread may be probing meanwhile. Slots are
// cleared before the tables they point to.
void tb_init(const std::string& path) {
  for (TBRegistrySlot& slot : registry) slot = TBRegistrySlot{};
  release_tables(wdl_tables);
  release_tables(dtz_tables);
  tb_largest_table = 0;
  wdl_table_count = 0;
  search_dirs.clear();
  if (path.empty() || path == "<empty>") return;
  split_path(path);

  init_tb_encoding();
  register_all_candidates();
  sync_println("info string Found " + std::to_string(wdl_table_count) + " tablebases");
}
