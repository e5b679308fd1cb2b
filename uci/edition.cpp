/*
 * Preprocessor definitions pick these identity constants; the header's extern gives them external
 * linkage despite const.
 */
#include "uci/edition.h"

#ifdef TOLMARIN_LEAN
const bool LeanBuild = true;
const char* const EditionName = "KV518_PLD33c7";
#else
const bool LeanBuild = false;
const char* const EditionName = "Q17b3";
#endif

#ifdef TOLMARIN_VERSION
// The definition must carry its own quotes, since it initialises a character pointer.
const char* const EngineVersion = TOLMARIN_VERSION;
#else
const char* const EngineVersion = "unknown";
#endif
