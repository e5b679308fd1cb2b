// The network's accumulators (its hidden layer before the activation), one
// pair per position of a thread's search: computed from the pieces when no
// earlier position helps, else brought forward from the nearest earlier
// position that has them, by the pieces each move lifted and placed.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/network.h"

// The input of a piece on a square, seen from a perspective.
inline int feature_index(Color perspective, Piece pc, Square s) {
  return (color_of(pc) == perspective ? 0 : NetworkInputs / 2) + 64 * (type_of(pc) - 1) +
         (perspective == White ? s : s ^ 56);
}

// One pair (White's perspective, then Black's, hidden nodes each) per
// record of a position's chain, in the slot of the record's chain index:
// the records of a search's line never share a slot. A slot is labelled
// with the key of the position and the generation of the network it holds
// values for; the key names the pieces, so a label that matches is right
// whatever line filled the slot.
constexpr int AccumulatorSlots = 256;
// Beyond this many moves back, a refresh is never dearer.
constexpr int MaxFollowedMoves = 32;

struct AccumulatorLabel {
  Key key;
  uint32_t generation;
};

// Zero-filled storage is empty: no network has generation 0.
struct AccumulatorStack {
  AccumulatorLabel labels[AccumulatorSlots];
  alignas(64) int16_t values[AccumulatorSlots * 2 * NetworkMaxHidden];
};

// The accumulators of the position (White's, then Black's), brought up to
// date in the stack.
const int16_t* position_accumulators(const Position& pos, AccumulatorStack& stack,
                                     const Network& network);
// Both accumulators of the position from its pieces alone, into out.
void refresh_accumulators(const Position& pos, const Network& network, int16_t* out);
// The output of the network (bias included) on a position's accumulators.
int32_t network_output(const Network& network, const int16_t* accumulators, Color side_to_move);
// The instruction set the kernels of this build use ("AVX2", "plain", ...).
const char* network_kernels_name();
