// Which of the two programs this is. The one source that knows it,
// uci/edition.cpp, is compiled once per program (with the lean definition
// for tolmarin-lean); every other file is compiled once for both.
#pragma once

// The lean program honours fewer search switches and two analysis options
// less.
extern const bool LeanBuild;
// The edition text of the identity: "Q17b3", or "KV518_PLD33c7" for lean.
extern const char* const EditionName;
// The release version, MAJOR.MINOR.PATCH, from the VERSION file.
extern const char* const EngineVersion;
