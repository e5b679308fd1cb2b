// The published key constants of the Polyglot book format.
#pragma once

#include <cstdint>

constexpr int PolyglotRandomCount = 781;
constexpr int PolyglotCastlingBase = 768;
constexpr int PolyglotEnPassantBase = 772;
constexpr int PolyglotWhiteToMove = 780;

extern const uint64_t PolyglotRandom[PolyglotRandomCount];
