// Core vocabulary of the engine: squares, colours, pieces, moves, values and
// packed scores. Everything here is a plain integer so that tables index
// directly and the hot paths need no conversions.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Key = uint64_t;
using Square = int;
using Color = int;
using PieceType = int;
using Piece = int;
using Move = int32_t;
using Value = int32_t;
using Score = int32_t;
using Depth = int;
using ScaleFactor = int;

// clang-format off
// Squares: a1 = 0, b1 = 1, ..., h8 = 63.
enum : Square {
  SqA1, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1,
  SqA2, SqB2, SqC2, SqD2, SqE2, SqF2, SqG2, SqH2,
  SqA3, SqB3, SqC3, SqD3, SqE3, SqF3, SqG3, SqH3,
  SqA4, SqB4, SqC4, SqD4, SqE4, SqF4, SqG4, SqH4,
  SqA5, SqB5, SqC5, SqD5, SqE5, SqF5, SqG5, SqH5,
  SqA6, SqB6, SqC6, SqD6, SqE6, SqF6, SqG6, SqH6,
  SqA7, SqB7, SqC7, SqD7, SqE7, SqF7, SqG7, SqH7,
  SqA8, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8,
  NoSquare
};

enum : int { North = 8, East = 1, South = -8, West = -1,
             NorthEast = 9, SouthEast = -7, SouthWest = -9, NorthWest = 7 };

constexpr Color White = 0;
constexpr Color Black = 1;

enum : PieceType { NoPieceType = 0, AllPieces = 0, Pawn = 1, Knight, Bishop, Rook, Queen, King };

enum : Piece {
  NoPiece = 0,
  WhitePawn = 1, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
  BlackPawn = 9, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing
};

// Letter of each piece code; space for the unused codes 0, 7 and 8.
constexpr const char* PieceChars = " PNBRQK  pnbrqk";

// Castling rights: a 4-bit set.
enum : int { WhiteKingSide = 1, WhiteQueenSide = 2, BlackKingSide = 4, BlackQueenSide = 8,
             AllCastling = 15 };

// Move kinds as stored in bits 14-15.
enum : int { NormalMove = 0, PromotionMove = 0x4000, EnPassantMove = 0x8000, CastlingMove = 0xC000 };
// clang-format on

constexpr Move NoMove = 0;
constexpr Move NullMove = 65;

// Search and evaluation values.
constexpr Value DrawValue = 0;
constexpr Value KnownWinValue = 10000;
constexpr Value MateValue = 32000;
constexpr Value InfiniteValue = 32001;
constexpr Value NoValue = 32002;
constexpr int SearchPlyLimit = 200;
constexpr Value MateBoundValue = MateValue - 2 * SearchPlyLimit;
// A tablebase win (31799): above every evaluation, below every mate score.
constexpr Value TablebaseWinValue = MateValue - SearchPlyLimit - 1;

// Scale factors of the end-game half of the evaluation; 64 is unscaled.
constexpr ScaleFactor ScaleDraw = 0;
constexpr ScaleFactor ScaleNormal = 64;
constexpr ScaleFactor ScaleMax = 128;
constexpr ScaleFactor ScaleNone = 255;

constexpr int MoveBufferCapacity = 256;

constexpr Value mate_in(int ply) { return MateValue - ply; }
constexpr Value mated_in(int ply) { return -MateValue + ply; }

// Squares and colours.
constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }
constexpr Square relative_square(Color c, Square s) { return s ^ (56 * c); }
constexpr int relative_rank(Color c, int r) { return r ^ (7 * c); }
constexpr int relative_rank_of(Color c, Square s) { return relative_rank(c, rank_of(s)); }
constexpr int pawn_push(Color c) { return c == White ? North : South; }
constexpr bool is_ok_square(Square s) { return s >= SqA1 && s <= SqH8; }

// Pieces.
constexpr Piece make_piece(Color c, PieceType t) { return 8 * c + t; }
constexpr Color color_of(Piece pc) { return pc >> 3; }
constexpr PieceType type_of(Piece pc) { return pc & 7; }

// Castling rights of a colour.
constexpr int castling_rights_of(Color c) { return 3 << (2 * c); }
constexpr int king_side_right(Color c) { return 1 << (2 * c); }
constexpr int queen_side_right(Color c) { return 2 << (2 * c); }

// Moves: bits 0-5 destination, 6-11 origin, 12-13 promotion type - knight,
// 14-15 kind. Castling is encoded as king takes own rook.
constexpr Move encode_move(Square from, Square to) { return from * 64 + to; }
constexpr Move encode_promotion(Square from, Square to, PieceType t) {
  return PromotionMove + ((t - Knight) << 12) + from * 64 + to;
}
constexpr Move encode_special(Square from, Square to, int kind) { return kind + from * 64 + to; }
constexpr Square to_square(Move m) { return m & 63; }
constexpr Square from_square(Move m) { return (m >> 6) & 63; }
constexpr int move_kind(Move m) { return m & 0xC000; }
constexpr PieceType promotion_type(Move m) { return ((m >> 12) & 3) + Knight; }
constexpr int from_to(Move m) { return m & 0xFFF; }
constexpr bool is_ok_move(Move m) { return from_square(m) != to_square(m); }

// Packed scores: end-game half in the upper 16 bits, middle-game half in the
// lower, so two scores add and subtract as plain integers.
constexpr Score pack_score(int mg, int eg) {
  return static_cast<Score>(static_cast<uint32_t>(eg) << 16) + mg;
}
constexpr Value score_eg(Score s) {
  return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uint32_t>(s) + 0x8000u) >> 16));
}
constexpr Value score_mg(Score s) { return static_cast<int16_t>(static_cast<uint16_t>(s)); }
