#include "syzygy/tb_decoder.h"

#include <utility>

#include "syzygy/tb_encoding.h"

namespace {

// Byte-order helpers: header numbers are little-endian, the compressed bit
// stream big-endian, whatever the host.
inline uint32_t read_le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t read_le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t read_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Sequential reader over the mapping; once a read would leave the mapping it
// stays failed and returns zeros, so set-up can check once at the end.
struct Reader {
  const uint8_t* base;
  size_t size;
  size_t pos;
  bool ok = true;

  bool need(uint64_t n) {
    if (ok && n > size - pos) ok = false;
    return ok;
  }
  uint32_t u8() { return need(1) ? base[pos++] : 0; }
  uint32_t u16() {
    if (!need(2)) return 0;
    pos += 2;
    return read_le16(base + pos - 2);
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    pos += 4;
    return read_le32(base + pos - 4);
  }
  void skip(uint64_t n) {
    if (need(n)) pos += n;
  }
  void align(size_t a) {
    if (pos % a) skip(a - pos % a);
  }
};

constexpr int LeafMark = 4095;
// Returned by the decoding steps when the data is inconsistent.
constexpr int Inconsistent = -1000;

inline uint32_t tree_left(const uint8_t* node) { return node[0] | ((node[1] & 15) << 8); }
inline uint32_t tree_right(const uint8_t* node) { return (node[1] >> 4) | (node[2] << 4); }

bool valid_piece_code(int pc) {
  return (pc >= WhitePawn && pc <= WhiteKing) || (pc >= BlackPawn && pc <= BlackKing);
}

// The section's piece list must be exactly the configuration's pieces, with
// the leading pawns (and the other side's pawns when both have some) first:
// the index computation relies on it.
bool check_pieces(const TablebaseTable& t, const TableSection& s, bool both_pawns) {
  int counts[16] = {};
  for (int i = 0; i < t.piece_count; ++i) {
    if (!valid_piece_code(s.pieces[i])) return false;
    ++counts[s.pieces[i]];
  }
  for (int pc = 0; pc < 16; ++pc)
    if (counts[pc] != t.piece_counts[pc]) return false;
  if (!t.has_pawns) return true;

  Piece lead = s.pieces[0];
  if (type_of(lead) != Pawn || s.group_length[0] != counts[lead]) return false;
  if (both_pawns) {
    Piece other = s.pieces[s.group_length[0]];
    if (other != (lead ^ 8) || s.group_length[1] != counts[other]) return false;
  }
  return true;
}

// Splits the section's pieces into groups of equal pieces and gives each group
// its index multiplier, in the encoding order the file's order values name.
bool set_groups(const TablebaseTable& t, TableSection& s, const int order[2], int file) {
  int first_length = t.has_pawns ? 0 : t.has_unique_pieces ? 3 : 2;
  int n = 0;
  s.group_length[0] = 1;
  for (int i = 1; i < t.piece_count; ++i) {
    if (--first_length > 0 || s.pieces[i] == s.pieces[i - 1])
      s.group_length[n]++;
    else
      s.group_length[++n] = 1;
  }
  s.group_length[++n] = 0;
  for (int g = t.has_pawns ? 0 : 1; g < n; ++g)
    if (s.group_length[g] > 5) return false;

  bool both_pawns = t.has_pawns && t.pawn_count[1] > 0;
  int next = both_pawns ? 2 : 1;
  int free_squares = 64 - s.group_length[0] - (both_pawns ? s.group_length[1] : 0);
  bool assigned[TBMaxPieces + 1] = {};
  uint64_t factor = 1;
  for (int k = 0; next < n || k == order[0] || k == order[1]; ++k) {
    if (k == order[0]) {
      s.group_factor[0] = factor;
      assigned[0] = true;
      factor *= t.has_pawns           ? LeadingPawnSpan[s.group_length[0]][file]
                : t.has_unique_pieces ? 31332
                                      : 462;
    } else if (k == order[1]) {
      if (!both_pawns) return false;
      s.group_factor[1] = factor;
      assigned[1] = true;
      factor *= ChooseTable[s.group_length[1]][48 - s.group_length[0]];
    } else {
      s.group_factor[next] = factor;
      assigned[next] = true;
      factor *= ChooseTable[s.group_length[next]][free_squares];
      free_squares -= s.group_length[next++];
    }
  }
  s.group_factor[n] = factor;
  s.position_count = factor;
  for (int g = 0; g < n; ++g)
    if (!assigned[g]) return false;
  return check_pieces(t, s, both_pawns);
}

// Symbol lengths by a depth-first walk of the pairing tree. A symbol met
// again while its own expansion is in progress means a cycle: damaged file.
bool set_symbol_lengths(const uint8_t* tree, TableSection& s, int count) {
  std::vector<uint8_t> mark(count, 0);  // 0 new, 1 in progress, 2 done
  std::vector<uint16_t> stack;
  stack.reserve(3 * count);
  s.symbol_lengths.assign(count, 0);
  for (int root = 0; root < count; ++root) {
    if (mark[root] == 2) continue;
    stack.push_back(root);
    while (!stack.empty()) {
      int sym = stack.back();
      const uint8_t* node = tree + 3 * sym;
      uint32_t left = tree_left(node), right = tree_right(node);
      if (mark[sym] == 2 || right == LeafMark) {
        mark[sym] = 2;
        stack.pop_back();
        continue;
      }
      if (left >= uint32_t(count) || right >= uint32_t(count)) return false;
      if (mark[sym] == 0) {
        mark[sym] = 1;
        for (uint32_t child : {left, right}) {
          if (mark[child] == 1) return false;
          if (mark[child] == 0) stack.push_back(child);
        }
        continue;
      }
      if (mark[left] != 2 || mark[right] != 2) return false;
      uint32_t length = s.symbol_lengths[left] + s.symbol_lengths[right] + 1;
      if (length > 0xFFFF) return false;
      s.symbol_lengths[sym] = uint16_t(length);
      mark[sym] = 2;
      stack.pop_back();
    }
  }
  return true;
}

bool read_section_header(Reader& r, TableSection& s) {
  s.flags = r.u8();
  if (s.flags & SectionSingleValue) {
    s.single_value = r.u8();
    return r.ok;
  }
  int block_exponent = r.u8();
  int span_exponent = r.u8();
  int padding = r.u8();
  s.block_count = r.u32();
  s.max_length = r.u8();
  s.min_length = r.u8();
  if (!r.ok || block_exponent > 30 || span_exponent > 30 || s.min_length < 1 ||
      s.max_length < s.min_length || s.max_length > TBMaxSymbolLength)
    return false;
  s.block_size = uint64_t(1) << block_exponent;
  s.span = uint64_t(1) << span_exponent;
  s.block_length_count = uint64_t(s.block_count) + padding;
  s.sparse_entries = (s.position_count + s.span - 1) / s.span;

  // Canonical code: longer codes have lower values; base[l] is the lowest
  // code of length l + min_length, left-aligned in 64 bits.
  int lengths = s.max_length - s.min_length + 1;
  for (int i = 0; i < lengths; ++i) s.lowest[i] = uint16_t(r.u16());
  s.base[lengths - 1] = 0;
  for (int i = lengths - 2; i >= 0; --i)
    s.base[i] = (s.base[i + 1] + s.lowest[i] - s.lowest[i + 1]) / 2;
  for (int i = 0; i < lengths; ++i) s.base[i] <<= 64 - i - s.min_length;

  int symbols = r.u16();
  s.tree_offset = r.pos;
  r.skip(3 * uint64_t(symbols) + (symbols & 1));
  if (!r.ok || symbols == 0) return false;
  return set_symbol_lengths(r.base + s.tree_offset, s, symbols);
}

// DTZ value map: four lists per file, one per WDL class, of bytes or of
// 16-bit values, each preceded by its length.
bool read_value_map(Reader& r, TablebaseTable& t) {
  for (int f = 0; f < t.file_count(); ++f) {
    TableSection& s = t.sections[0][f];
    if (!(s.flags & SectionValueMapped)) continue;
    bool wide = s.flags & SectionWideMap;
    if (wide) r.align(2);
    for (int i = 0; i < 4; ++i) {
      s.map_count[i] = wide ? r.u16() : r.u8();
      s.map_offset[i] = r.pos;
      r.skip(uint64_t(s.map_count[i]) * (wide ? 2 : 1));
    }
  }
  return r.ok;
}

// Pieces are stored in the order the index uses them; reorder the position's
// pieces (after the leading pawns) to match.
bool match_piece_order(const TableSection& s, int from, int size, Square* squares, Piece* pieces) {
  for (int i = from; i < size; ++i) {
    if (pieces[i] == s.pieces[i]) continue;
    int j = i + 1;
    while (j < size && pieces[j] != s.pieces[i]) ++j;
    if (j == size) return false;
    std::swap(pieces[i], pieces[j]);
    std::swap(squares[i], squares[j]);
  }
  return true;
}

uint64_t leading_pieces_index(const TablebaseTable& t, const TableSection& s, Square* sq,
                              int size) {
  if (rank_of(sq[0]) > 3)
    for (int i = 0; i < size; ++i) sq[i] ^= 56;

  // Mirror along the diagonal so that the first leading piece off it lies below.
  for (int i = 0; i < s.group_length[0]; ++i) {
    if (off_diagonal(sq[i]) == 0) continue;
    if (off_diagonal(sq[i]) > 0)
      for (int j = i; j < size; ++j) sq[j] = ((sq[j] >> 3) | (sq[j] << 3)) & 63;
    break;
  }

  if (!t.has_unique_pieces) return KingPairIndex[TriangleIndex[sq[0]]][sq[1]];

  Square s1 = sq[0], s2 = sq[1], s3 = sq[2];
  int below12 = s1 < s2;
  int adjust = (s2 < s3) + (s1 < s3);
  if (off_diagonal(s1)) return uint64_t(s2 + 63 * TriangleIndex[s1] - below12) * 62 + s3 - adjust;
  if (off_diagonal(s2))
    return uint64_t(BelowDiagonalIndex[s2] + 28 * rank_of(s1) + 378) * 62 + s3 - adjust;
  if (off_diagonal(s3))
    return 196 * rank_of(s1) + 28 * (rank_of(s2) - below12) + 30380 + BelowDiagonalIndex[s3];
  return 42 * rank_of(s1) + 6 * (rank_of(s2) - below12) + 31164 + rank_of(s3) - adjust;
}

void sort_by_pawn_index(Square* sq, int count) {
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && PawnSquareIndex[sq[j]] < PawnSquareIndex[sq[j - 1]]; --j)
      std::swap(sq[j], sq[j - 1]);
}

void sort_squares(Square* sq, int count) {
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0 && sq[j] < sq[j - 1]; --j) std::swap(sq[j], sq[j - 1]);
}

// Adds the groups after the leading one, each as a combination of the squares
// not taken by earlier groups. Returns false on an impossible square count.
bool add_group_indices(const TablebaseTable& t, const TableSection& s, Square* squares,
                       uint64_t& index) {
  index *= s.group_factor[0];
  Square* group = squares + s.group_length[0];
  int pawn_rank_skip = t.has_pawns && t.pawn_count[1] ? 8 : 0;
  for (int g = 1; s.group_length[g]; ++g) {
    sort_squares(group, s.group_length[g]);
    uint64_t n = 0;
    for (int i = 0; i < s.group_length[g]; ++i) {
      int below = 0;
      for (Square* p = squares; p < group; ++p) below += *p < group[i];
      int free = group[i] - below - pawn_rank_skip;
      if (free < 0) return false;
      n += ChooseTable[i + 1][free];
    }
    pawn_rank_skip = 0;
    index += n * s.group_factor[g];
    group += s.group_length[g];
  }
  return true;
}

// Finds the block holding the position and walks the Huffman-coded pairs to
// its value, or Inconsistent.
int decompress(const TablebaseTable& t, const TableSection& s, uint64_t index) {
  if (s.flags & SectionSingleValue) return s.single_value;
  if (index >= s.position_count) return Inconsistent;

  const uint8_t* m = t.mapping.data;
  const uint8_t* entry = m + s.sparse_offset + 6 * (index / s.span);
  uint64_t block = read_le32(entry);
  int64_t offset = int64_t(read_le16(entry + 4)) + int64_t(index % s.span) - int64_t(s.span / 2);
  const uint8_t* lengths = m + s.block_lengths_offset;
  if (block >= s.block_length_count) return Inconsistent;
  while (offset < 0) {
    if (block == 0) return Inconsistent;
    offset += read_le16(lengths + 2 * --block) + 1;
  }
  while (offset > read_le16(lengths + 2 * block)) {
    offset -= read_le16(lengths + 2 * block) + 1;
    if (++block >= s.block_length_count) return Inconsistent;
  }
  if (block >= s.block_count) return Inconsistent;

  // The decoder may read a few bytes past its block; past the mapping's end
  // it sees zeros instead.
  size_t pos = s.data_offset + block * s.block_size;
  const size_t end = t.mapping.size;
  auto word = [&](size_t at) -> uint64_t {
    if (at + 4 <= end) return read_be32(m + at);
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | (at + i < end ? m[at + i] : 0);
    return w;
  };
  uint64_t buffer = (word(pos) << 32) | word(pos + 4);
  pos += 8;
  int valid_bits = 64;
  const int symbols = int(s.symbol_lengths.size());
  const uint8_t* tree = m + s.tree_offset;
  uint32_t sym;
  for (;;) {
    int l = 0;
    while (buffer < s.base[l]) ++l;
    sym = uint32_t((buffer - s.base[l]) >> (64 - l - s.min_length)) + s.lowest[l];
    if (sym >= uint32_t(symbols)) return Inconsistent;
    if (offset <= s.symbol_lengths[sym]) break;
    offset -= s.symbol_lengths[sym] + 1;
    int bits = l + s.min_length;
    buffer <<= bits;
    valid_bits -= bits;
    if (valid_bits <= 32) {
      valid_bits += 32;
      buffer |= word(pos) << (64 - valid_bits);
      pos += 4;
    }
  }

  // Expand the pair symbol down to the single value at the offset.
  while (s.symbol_lengths[sym]) {
    uint32_t left = tree_left(tree + 3 * sym);
    if (offset <= s.symbol_lengths[left]) {
      sym = left;
    } else {
      offset -= s.symbol_lengths[left] + 1;
      sym = tree_right(tree + 3 * sym);
    }
  }
  return int(tree_left(tree + 3 * sym));
}

// Turns a stored DTZ value into plies for the WDL class of the position.
int map_dtz_value(const TablebaseTable& t, const TableSection& s, int v, int wdl) {
  static constexpr int ClassList[5] = {1, 3, 0, 2, 0};
  if (s.flags & SectionValueMapped) {
    int list = ClassList[wdl + 2];
    if (uint32_t(v) >= s.map_count[list]) return Inconsistent;
    const uint8_t* p = t.mapping.data + s.map_offset[list];
    v = s.flags & SectionWideMap ? int(read_le16(p + 2 * v)) : int(p[v]);
  }
  if ((wdl == 2 && !(s.flags & SectionWinPlies)) || (wdl == -2 && !(s.flags & SectionLossPlies)) ||
      wdl == 1 || wdl == -1)
    v *= 2;
  return v + 1;
}

}  // namespace

bool setup_table(TablebaseTable& t) {
  Reader r{t.mapping.data, t.mapping.size, 4};
  uint32_t layout = r.u8();
  if (!r.ok || bool(layout & 2) != t.has_pawns || t.piece_count < 3 || t.piece_count > TBMaxPieces)
    return false;

  const int sides = t.side_count();
  const int files = t.file_count();
  const bool both_pawns = t.has_pawns && t.pawn_count[1] > 0;
  for (int f = 0; f < files; ++f) {
    uint32_t first = r.u8();
    uint32_t second = both_pawns ? r.u8() : 0xFF;
    int order[2][2] = {{int(first & 15), int(second & 15)}, {int(first >> 4), int(second >> 4)}};
    for (int k = 0; k < t.piece_count; ++k) {
      uint32_t byte = r.u8();
      for (int i = 0; i < sides; ++i)
        t.sections[i][f].pieces[k] = uint8_t(i ? byte >> 4 : byte & 15);
    }
    if (!r.ok) return false;
    for (int i = 0; i < sides; ++i)
      if (!set_groups(t, t.sections[i][f], order[i], f)) return false;
  }

  // Every section's leading pawns must be of the colour the index takes them from.
  if (t.has_pawns)
    for (int f = 0; f < files; ++f)
      for (int i = 0; i < sides; ++i)
        if (t.sections[i][f].pieces[0] != t.sections[0][0].pieces[0]) return false;

  r.align(2);
  for (int f = 0; f < files; ++f)
    for (int i = 0; i < sides; ++i)
      if (!read_section_header(r, t.sections[i][f])) return false;
  if (t.kind == TBKind::Dtz && !read_value_map(r, t)) return false;

  r.align(2);
  for (int f = 0; f < files; ++f)
    for (int i = 0; i < sides; ++i) {
      TableSection& s = t.sections[i][f];
      s.sparse_offset = r.pos;
      r.skip(s.sparse_entries * 6);
    }
  for (int f = 0; f < files; ++f)
    for (int i = 0; i < sides; ++i) {
      TableSection& s = t.sections[i][f];
      s.block_lengths_offset = r.pos;
      r.skip(s.block_length_count * 2);
    }
  for (int f = 0; f < files; ++f)
    for (int i = 0; i < sides; ++i) {
      TableSection& s = t.sections[i][f];
      if (s.flags & SectionSingleValue) continue;
      r.align(64);
      s.data_offset = r.pos;
      r.skip(uint64_t(s.block_count) * s.block_size);
    }
  return r.ok;
}

int probe_table_value(const TablebaseTable& t, const Position& pos, int wdl, ProbeState* state) {
  Square squares[TBMaxPieces];
  Piece pieces[TBMaxPieces];
  int size = 0, lead_count = 0, file = 0;
  Bitboard lead_pawns = 0;

  // Tables hold the first side as white; a symmetric one only white to move.
  const bool flip = pos.material_key() != t.key || (t.symmetric() && pos.side_to_move() == Black);
  const int colour_flip = flip ? 8 : 0;
  const int square_flip = flip ? 56 : 0;
  const Color stm = pos.side_to_move() ^ Color(flip);

  if (pos.total_count() != t.piece_count) {
    *state = ProbeFailed;
    return 0;
  }

  // Pawn tables are split by the file of the leading pawn, the one nearest
  // the edge and, on equal files, the lowest.
  if (t.has_pawns) {
    Color lead_colour = color_of(t.sections[0][0].pieces[0] ^ colour_flip);
    Bitboard b = lead_pawns = pos.pieces(lead_colour, Pawn);
    while (b) squares[size++] = pop_lsb(b) ^ square_flip;
    lead_count = size;
    if (lead_count == 0 || lead_count != t.sections[0][0].group_length[0]) {
      *state = ProbeFailed;
      return 0;
    }
    for (int i = 1; i < lead_count; ++i)
      if (PawnSquareIndex[squares[i]] > PawnSquareIndex[squares[0]])
        std::swap(squares[0], squares[i]);
    file = file_of(squares[0]) > 3 ? 7 - file_of(squares[0]) : file_of(squares[0]);
  }

  const int side = t.side_count() == 2 ? stm : 0;
  const TableSection& s = t.sections[side][file];
  // A symmetric table is probed with white to move only, so a symmetric pawn
  // table claiming black to move is damaged (and would send the one-ply
  // search round in circles).
  if (t.kind == TBKind::Dtz && Color(s.flags & SectionStoresBlackToMove) != stm) {
    if (t.symmetric() && t.has_pawns) {
      *state = ProbeFailed;
      return 0;
    }
    if (!t.symmetric()) {
      *state = ProbeOpponentSide;
      return 0;
    }
  }

  for (Bitboard b = pos.pieces() ^ lead_pawns; b;) {
    Square sq = pop_lsb(b);
    squares[size] = sq ^ square_flip;
    pieces[size++] = pos.piece_on(sq) ^ colour_flip;
  }
  if (!match_piece_order(s, lead_count, size, squares, pieces)) {
    *state = ProbeFailed;
    return 0;
  }

  if (file_of(squares[0]) > 3)
    for (int i = 0; i < size; ++i) squares[i] ^= 7;

  uint64_t index;
  if (t.has_pawns) {
    index = LeadingPawnBase[lead_count][squares[0]];
    sort_by_pawn_index(squares + 1, lead_count - 1);
    for (int i = 1; i < lead_count; ++i) index += ChooseTable[i][PawnSquareIndex[squares[i]]];
  } else {
    index = leading_pieces_index(t, s, squares, size);
  }

  int v = add_group_indices(t, s, squares, index) ? decompress(t, s, index) : Inconsistent;
  if (v != Inconsistent)
    v = t.kind == TBKind::Dtz ? map_dtz_value(t, s, v, wdl) : v <= 4 ? v - 2 : Inconsistent;
  if (v == Inconsistent) {
    *state = ProbeFailed;
    return 0;
  }
  return v;
}
