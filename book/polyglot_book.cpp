#include "book/polyglot_book.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "board/movegen.h"
#include "book/book_key.h"
#include "platform/console.h"
#include "platform/regular_file.h"

namespace {

// Position::key of the standard start position: probing it means a new game.
constexpr Key StartPositionKey = 0xB4D30CD15A43432Dull;

uint64_t big_endian(const unsigned char* bytes, int length) {
  uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | bytes[i];
  return value;
}

// The entries arrive as the file's raw bytes; each is rewritten in host order
// where it lies, so a large book never needs a second buffer.
void decode_entries(BookEntry* entries, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    unsigned char raw[BookEntrySize];
    std::memcpy(raw, &entries[i], BookEntrySize);
    entries[i] = BookEntry{big_endian(raw, 8), static_cast<uint16_t>(big_endian(raw + 8, 2)),
                           static_cast<uint16_t>(big_endian(raw + 10, 2)),
                           static_cast<uint32_t>(big_endian(raw + 12, 4))};
  }
}

// Room for the whole entries of a file of the size; false when the size is
// refused or memory is short. A trailing partial entry is not counted.
bool make_room(uint64_t size, std::unique_ptr<BookEntry[]>& out, int32_t& count) {
  if (size >= MaxBookFileSize) return false;
  count = static_cast<int32_t>(size / BookEntrySize);
  out.reset(count > 0 ? new (std::nothrow) BookEntry[count] : nullptr);
  return count == 0 || out != nullptr;
}

bool read_book_file(const std::string& name, std::unique_ptr<BookEntry[]>& out, int32_t& count,
                    uint64_t& size) {
  InputFile file;
  std::string error;
  if (!open_regular_file(name, file, error)) return false;
  size = file.size;
  uint64_t bytes = 0;
  bool ok = make_room(file.size, out, count);
  if (ok) bytes = uint64_t(count) * BookEntrySize;
  // A file that shrank since it was measured fails here.
  ok = ok && (bytes == 0 || read_file(file, out.get(), bytes, error) == bytes);
  close_file(file);
  if (ok) decode_entries(out.get(), count);
  return ok;
}

// What "Book loaded: " says after the name: how many entries the book has,
// and whether the file held none or ended inside an entry, so a damaged or
// empty file does not pass for a working book.
std::string book_summary(int32_t count, uint64_t size) {
  std::string text = count == 0 ? "no entries"
                                : std::to_string(count) + (count == 1 ? " entry" : " entries");
  uint64_t partial = size % BookEntrySize;
  if (partial != 0)
    text += "; the last " + std::to_string(partial) + " bytes are not a whole entry";
  return " (" + text + ")";
}

}  // namespace

void PolyglotBook::open(const std::string& name) {
  if (name.empty()) return;
  if (name == "<empty>") {
    std::lock_guard<std::mutex> lock(guard);
    loaded_ = false;
    return;
  }

  // The file is read before the lock is taken, so a search starting
  // meanwhile waits only for the exchange of the entries.
  std::unique_ptr<BookEntry[]> fresh;
  int32_t count = 0;
  uint64_t size = 0;
  if (!read_book_file(name, fresh, count, size)) {
    sync_println("Failed to open " + name);
    std::lock_guard<std::mutex> lock(guard);
    loaded_ = false;
    return;
  }
  install(std::move(fresh), count);
  sync_println("Book loaded: " + name + book_summary(count, size));
}

bool PolyglotBook::load(const uint8_t* bytes, size_t size) {
  std::unique_ptr<BookEntry[]> fresh;
  int32_t count = 0;
  if (!make_room(size, fresh, count)) return false;
  if (count > 0) std::memcpy(fresh.get(), bytes, size_t(count) * BookEntrySize);
  decode_entries(fresh.get(), count);
  return install(std::move(fresh), count);
}

bool PolyglotBook::install(std::unique_ptr<BookEntry[]> fresh, int32_t count) {
  std::lock_guard<std::mutex> lock(guard);
  entries = std::move(fresh);
  entry_count_ = count;
  random = PseudoRandom(static_cast<uint64_t>(std::time(nullptr)));
  for (int i = 0; i < 10; ++i) random.next();
  loaded_ = true;
  return true;
}

void PolyglotBook::set_best_line(bool on) {
  std::lock_guard<std::mutex> lock(guard);
  best_line = on;
}

void PolyglotBook::set_depth_limit(int32_t limit) {
  std::lock_guard<std::mutex> lock(guard);
  depth_limit = limit;
}

bool PolyglotBook::loaded() const {
  std::lock_guard<std::mutex> lock(guard);
  return loaded_;
}

int32_t PolyglotBook::entry_count() const {
  std::lock_guard<std::mutex> lock(guard);
  return entry_count_;
}

// Between two probes of one game a move of each side changes the occupancy
// of a few squares and removes at most two pieces; anything else is taken
// for a new game, in which the book answers again from its first move.
bool PolyglotBook::game_goes_on(const Position& pos) {
  const Bitboard current_occupancy = pos.pieces();
  const int32_t current_piece_count = popcount(current_occupancy);
  bool changed = current_occupancy == last_occupancy ||
                 popcount(current_occupancy ^ last_occupancy) > 6 ||
                 current_piece_count > last_piece_count;
  if (last_piece_count - 2 > current_piece_count || pos.key() == StartPositionKey || changed) {
    book_moves = 0;
    in_book = true;
  }
  last_occupancy = current_occupancy;
  last_piece_count = current_piece_count;
  return in_book;
}

int PolyglotBook::lookup(Key key) {
  first_index = best_index = random_index = -1;
  match_count = 0;
  weight_sum = 0;
  if (entry_count_ <= 0) return -1;

  // Narrow to a window of at most eight entries around the key.
  int32_t low = 0, high = entry_count_;
  do {
    int32_t middle = (low + high) / 2;
    if (key > entries[middle].key)
      low = middle;
    else if (key < entries[middle].key)
      high = middle;
    else {
      low = std::max(middle - 4, 0);
      high = std::min(middle + 4, entry_count_);
    }
  } while (high - low > 8);

  int32_t found = -1;
  for (int32_t i = low; i < high && found < 0; ++i)
    if (entries[i].key == key) found = i;
  if (found < 0) return -1;
  while (found > 0 && entries[found - 1].key == key) --found;
  first_index = found;

  // The earliest of equal highest weights is the best.
  for (int32_t i = first_index; i < entry_count_ && entries[i].key == key; ++i) {
    ++match_count;
    weight_sum += entries[i].weight;
    if (best_index < 0 || entries[i].weight > entries[best_index].weight) best_index = i;
  }

  // A pick in proportion to the weights; weight 0 is never picked.
  uint64_t draw = random.next();
  random_index = best_index;
  if (weight_sum > 0) {
    uint64_t r = draw % static_cast<uint64_t>(weight_sum), t = 0;
    for (int32_t i = first_index; i < first_index + match_count; ++i) {
      if (t <= r && r < t + entries[i].weight) {
        random_index = i;
        break;
      }
      t += entries[i].weight;
    }
  }
  return match_count;
}

// Only a legal move of the position comes out: a corrupt entry yields NoMove.
// Castling is stored as king takes own rook, as the engine encodes it; a
// book move without promotion never stands for a pawn's promotion.
Move PolyglotBook::engine_move(const Position& pos, int index) const {
  int book = entries[index].move;
  int promotion = (book >> 12) & 7;
  if (promotion > 4) return NoMove;
  Move wanted = promotion ? PromotionMove + ((promotion - 1) << 12) + (book & 0xFFF) : book;
  for (const ScoredMove& m : MoveBuffer(pos)) {
    bool same = promotion ? m.move == wanted
                          : move_kind(m.move) != PromotionMove && (m.move & 0x3FFF) == wanted;
    if (same) return m.move;
  }
  return NoMove;
}

bool PolyglotBook::draws(const Position& pos, Move m) const {
  Position after = pos;
  PositionState state;
  after.make_move(m, state, after.move_gives_check(m));
  return after.is_draw(64);
}

Move PolyglotBook::probe(const Position& pos) {
  std::lock_guard<std::mutex> lock(guard);
  if (!loaded_ || !game_goes_on(pos)) return NoMove;
  if (book_moves >= depth_limit) return NoMove;

  // The fifth miss since the book was last left leaves it for this game.
  int found = lookup(book_key(pos));
  if (found <= 0) {
    if (++miss_count > 4) {
      in_book = false;
      miss_count = 0;
      book_moves = 0;
    }
    return NoMove;
  }
  ++book_moves;

  int chosen = best_line ? best_index : random_index;
  Move m = engine_move(pos, chosen);
  if (found == 1 || m == NoMove || !pos.is_draw(64) || !draws(pos, m)) return m;

  // The position is already drawn and the chosen move keeps it so: try the
  // key's first entry, or the one after it if the first was chosen.
  int other = chosen == first_index ? first_index + 1 : first_index;
  Move alternative = engine_move(pos, other);
  if (alternative == NoMove || draws(pos, alternative)) return NoMove;
  return alternative;
}
