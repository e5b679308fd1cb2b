// The pieces of the iterative deepening that stand on their own: which
// depths a helper thread leaves out, and the weakened move choice of
// "Skill Level".
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/bitboard.h"
#include "search/search_types.h"

// Helpers spread over the depths so that they do not all search the same
// iteration at once; the main thread (index 0) skips nothing.
bool helper_skips_depth(size_t index, Depth depth);

// The generator of the skill choice: the low 32 bits of the xorshift64*
// generator of the magics and hash keys.
struct SkillRandom : PseudoRandom {
  using PseudoRandom::PseudoRandom;
  uint32_t next() { return static_cast<uint32_t>(PseudoRandom::next()); }
};

// Index among the first n (sorted) root moves of the move a player of the
// level would choose; each move draws one number from the generator.
size_t skill_choice(const RootMoves& moves, size_t n, int level, SkillRandom& random);

// Skill is active below this level.
constexpr int FullSkillLevel = 20;
