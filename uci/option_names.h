// The names of the engine's options, each spelt once: the registry registers
// them and every reader looks them up through these constants, so that a
// misspelt name fails to compile instead of reading as 0.
#pragma once

namespace OptionName {

inline constexpr char DebugLogFile[] = "Debug Log File";
inline constexpr char Optimism[] = "Optimism";
// Registered in the full build only; in the lean one a read gives 0 and a "setoption" is accepted
// without effect.
inline constexpr char AnalysisIcc[] = "Analysis ICC";
// Present in both builds, but the lean one registers it later, so it is listed after "LargePages"
// there.
inline constexpr char NullMoveHeuristic[] = "Null Move Heuristic";
inline constexpr char DeepAnalysisIcc[] = "Deep Analysis ICC";
inline constexpr char Vielfalt[] = "Vielfalt";
// A combo, so option_value gives 0 for all of its choices; read it with option_text or
// equals_text.
inline constexpr char AnalysisOpt[] = "Analysis_Opt";
// A check, not a button: while it is "true", each "position" command is followed by new_game.
// ClearHash below is the button that runs new_game at once.
inline constexpr char ClearSearch[] = "Clear Search";
inline constexpr char NeverClearHash[] = "NeverClearHash";
inline constexpr char HashFile[] = "HashFile";
inline constexpr char SaveHashToFile[] = "SaveHashtoFile";
inline constexpr char LoadHashFromFile[] = "LoadHashfromFile";
inline constexpr char Book1File[] = "Book1File";
inline constexpr char Book1[] = "Book1";
inline constexpr char BestBook1Line[] = "Best Book1 Line";
inline constexpr char Book1Depth[] = "Book1Depth";
inline constexpr char Book2File[] = "Book2File";
inline constexpr char Book2[] = "Book2";
inline constexpr char BestBook2Line[] = "Best Book2 Line";
inline constexpr char Book2Depth[] = "Book2Depth";
inline constexpr char PawnValueMg[] = "PawnValueMg";
inline constexpr char PawnValueEg[] = "PawnValueEg";
inline constexpr char KnightValueMg[] = "KnightValueMg";
inline constexpr char KnightValueEg[] = "KnightValueEg";
inline constexpr char BishopValueMg[] = "BishopValueMg";
inline constexpr char BishopValueEg[] = "BishopValueEg";
inline constexpr char RookValueMg[] = "RookValueMg";
inline constexpr char RookValueEg[] = "RookValueEg";
inline constexpr char QueenValueMg[] = "QueenValueMg";
inline constexpr char QueenValueEg[] = "QueenValueEg";
inline constexpr char Threads[] = "Threads";
inline constexpr char Hash[] = "Hash";
// Lookups ignore case but not the underscore: "clear_hash" finds this option, "Clear Hash" does
// not.
inline constexpr char ClearHash[] = "Clear_Hash";
inline constexpr char Ponder[] = "Ponder";
inline constexpr char LargePages[] = "LargePages";
inline constexpr char MultiProbCut[] = "Multi ProbCut";
inline constexpr char UseLmr[] = "Use LMR";
inline constexpr char ThresholdLmr[] = "Threshold LMR";
inline constexpr char MultiPv[] = "MultiPV";
inline constexpr char SkillLevel[] = "Skill Level";
inline constexpr char MoveOverhead[] = "Move Overhead";
inline constexpr char MinimumThinkingTime[] = "Minimum Thinking Time";
inline constexpr char SlowMover[] = "Slow Mover";
inline constexpr char NodesTime[] = "nodestime";
// Read while a "position" command is handled, so a change takes effect with the next "position",
// not on the board already set up.
inline constexpr char UciChess960[] = "UCI_Chess960";
inline constexpr char UciAnalysisMode[] = "UCI_AnalysisMode";
inline constexpr char SyzygyPath[] = "SyzygyPath";
inline constexpr char SyzygyProbeDepth[] = "SyzygyProbeDepth";
inline constexpr char Syzygy50MoveRule[] = "Syzygy50MoveRule";
inline constexpr char SyzygyProbeLimit[] = "SyzygyProbeLimit";
// This and NetworkFile are registered by register_network_options, after the tuning parameters,
// and so close the printed list.
inline constexpr char UseNetwork[] = "Use Network";
inline constexpr char NetworkFile[] = "Network File";

}  // namespace OptionName
