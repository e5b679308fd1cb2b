// Per-thread evaluation caches (pawn and material entries, endgame registry).
#pragma once

struct EvalCaches {};
