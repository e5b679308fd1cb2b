#include "eval/accumulator.h"

#include "eval/network_simd.h"

namespace {

using Kernels = NetworkKernels::Active;

int slot_of(const PositionState* st) { return st->chain_index & (AccumulatorSlots - 1); }

int16_t* slot_values(AccumulatorStack& stack, int slot, int hidden) {
  return stack.values + slot * 2 * hidden;
}

bool holds(const AccumulatorStack& stack, const PositionState* st, uint32_t generation) {
  const AccumulatorLabel& label = stack.labels[slot_of(st)];
  return label.key == st->key && label.generation == generation;
}

// The accumulators after a move, from those before it: per perspective, the
// rows of the placed pieces added and those of the lifted ones taken away.
void follow_move(const Network& network, const PieceChanges& changes, const int16_t* before,
                 int16_t* after) {
  const int hidden = network.hidden;
  for (Color p : {White, Black}) {
    const int16_t* added[2];
    const int16_t* removed[2];
    for (int i = 0; i < changes.placed_count; ++i)
      added[i] = network.row(feature_index(p, changes.placed[i].piece, changes.placed[i].square));
    for (int i = 0; i < changes.lifted_count; ++i)
      removed[i] = network.row(feature_index(p, changes.lifted[i].piece, changes.lifted[i].square));
    Kernels::add_rows(after + p * hidden, before + p * hidden, added, changes.placed_count, removed,
                      changes.lifted_count, hidden);
  }
}

}  // namespace

void refresh_accumulators(const Position& pos, const Network& network, int16_t* out) {
  const int hidden = network.hidden;
  for (Color p : {White, Black}) {
    const int16_t* rows[NetworkKernels::MaxRows];
    int count = 0;
    for (Bitboard b = pos.pieces(); b && count < NetworkKernels::MaxRows;) {
      Square s = pop_lsb(b);
      rows[count++] = network.row(feature_index(p, pos.piece_on(s), s));
    }
    Kernels::add_rows(out + p * hidden, network.hidden_biases, rows, count, nullptr, 0, hidden);
  }
}

const int16_t* position_accumulators(const Position& pos, AccumulatorStack& stack,
                                     const Network& network) {
  const uint32_t generation = network_generation();
  const int hidden = network.hidden;
  const PositionState* st = pos.state();
  int16_t* values = slot_values(stack, slot_of(st), hidden);
  if (holds(stack, st, generation)) return values;

  // Back along the chain to the nearest record whose slot holds its values,
  // while following the moves from there costs less than a refresh (about
  // one row per piece). The lines of a search mostly find the parent.
  const PositionState* path[MaxFollowedMoves];
  int steps = 0, cost = 0;
  const int refresh_cost = pos.total_count();
  for (const PositionState* s = st;; s = s->previous) {
    const PositionState* before = s->previous;
    cost += 1 + s->changes.lifted_count + s->changes.placed_count;
    if (!before || before->chain_index != s->chain_index - 1 || cost > refresh_cost ||
        steps == MaxFollowedMoves) {
      refresh_accumulators(pos, network, values);
      stack.labels[slot_of(st)] = {st->key, generation};
      return values;
    }
    path[steps++] = s;
    if (holds(stack, before, generation)) break;
  }

  // Forward again, leaving every record on the way its values, for the
  // other moves from those positions.
  for (int i = steps - 1; i >= 0; --i) {
    const PositionState* s = path[i];
    follow_move(network, s->changes, slot_values(stack, slot_of(s->previous), hidden),
                slot_values(stack, slot_of(s), hidden));
    stack.labels[slot_of(s)] = {s->key, generation};
  }
  return values;
}

int32_t network_output(const Network& network, const int16_t* accumulators, Color side_to_move) {
  const int hidden = network.hidden;
  const int32_t sum = Kernels::output_sum(accumulators + side_to_move * hidden,
                                          accumulators + (side_to_move ^ 1) * hidden,
                                          network.output_weights, hidden);
  return int32_t(uint32_t(network.output_bias) + uint32_t(sum));
}

const char* network_kernels_name() { return NetworkKernels::ActiveName; }
