// The search's rules in one place: every constant of the alpha-beta node, of
// its move loop and of the quiescence search, and the twelve tuned
// parameters, each under the step it belongs to and in the order the search
// takes the steps. Depth limits are named for their direction: a MinDepth is
// the first depth a rule applies at, a MaxDepth the last.
#pragma once

#include <cstdint>

#include "board/types.h"

// The tuned parameters (marked "tuned") are plain integers, so that a tuner
// may change them between searches: the tuning registry (tune.h) holds each
// under its own name, and the front end offers it as a spin option.

// ===== The node, from its entry to the move loop ==========================

// Upcoming repetition: the fewest reversible plies before a position that a
// move could repeat.
constexpr int RepetitionPlies = 3;

// Draws: from this depth a draw scores +1 or -1 (see draw_score).
constexpr Depth VariedDrawMinDepth = 4;

// Transposition table: a PV node from this depth marks its entries as PV
// entries.
constexpr Depth TablePvMinDepth = 5;

// Tablebase probe: results are stored this much deeper than the node, since
// no search below it could know better.
constexpr Depth TablebaseDepthBonus = 6;

// Static evaluation: it moves by the parent's statistics score over this
// divisor. After a null move it is the parent's, negated, plus the tempo
// (in the quiescence search's stand pat too).
constexpr int EvalHistoryDivisor = 512;
constexpr Value NullMoveTempo = 56;

// Razoring: at this depth, this far below alpha.
constexpr Depth RazorDepth = 1;
constexpr Value RazorMargin = 600;

// Static futility: up to this depth, a margin per ply, smaller when
// improving.
constexpr Depth StaticFutilityMaxDepth = 6;
constexpr Value StaticFutilityMarginPerPly = 175;
constexpr Value StaticFutilityImprovingCut = 50;

// Null-move pruning: not after a parent move with a statistics score above
// the limit, and only when the evaluation before the history adjustment is
// at least beta - NullSearchDepthFactor * depth + NullSearchValue.
constexpr int NullMoveStatLimit = 23199;
inline int NullSearchDepthFactor = 38;  // tuned
inline int NullSearchValue = 249;       // tuned
// The reduction: (NullReductionDepthValue + NullReductionDepthFactor *
// depth) / NullReductionDepth plies, and one more per NullReductionPawnValue
// of the evaluation's lead over beta, at most NullMaxLeadReduction. Both
// divisors may be set to 0, which then counts as 1.
inline int NullReductionDepthValue = 1000;  // tuned
inline int NullReductionDepthFactor = 66;   // tuned
inline int NullReductionDepth = 256;        // tuned
inline int NullReductionPawnValue = 200;    // tuned
constexpr Depth NullMaxLeadReduction = 3;
// A fail high from this depth on (or near a known win) is verified, with
// null moves barred for the side to move over the first share (3/4) of the
// remaining depth.
constexpr Depth NullVerificationMinDepth = 12;
constexpr int NullVerificationShareNumerator = 3;
constexpr int NullVerificationShareDenominator = 4;

// ProbCut: from this depth, beta raised by a margin (smaller when
// improving), a few captures tried (twice as many at cut nodes) and searched
// this much shallower.
constexpr Depth ProbCutMinDepth = 5;
constexpr Value ProbCutMargin = 216;
constexpr Value ProbCutImprovingCut = 48;
constexpr int ProbCutTries = 2;
constexpr Depth ProbCutReduction = 4;

// Internal iterative deepening: from this depth without a table move, a
// search this much shallower.
constexpr Depth IidMinDepth = 8;
constexpr Depth IidReduction = 7;

// ===== The move loop ======================================================

// Current-move report: the main thread names each root move it starts once
// the search is this old (ms).
constexpr int64_t ReportCurrentMoveAfter = 3000;

// Singular extension: from this depth, for a table move whose lower bound is
// at most this much shallower than the node, searched without the move at
// the node's depth over the divisor. The margin below the table value is
// (ExtensionSearchValue1 - ExtensionSearchDepthFactor1 * depth) for a safe
// check, (ExtensionSearchValue2 - ExtensionSearchDepthFactor2 * depth)
// otherwise, over SingularMarginScale.
constexpr Depth SingularMinDepth = 8;
constexpr Depth SingularBoundSlack = 3;
constexpr Depth SingularSearchDepthDivisor = 2;
constexpr int SingularMarginScale = 32;
inline int ExtensionSearchDepthFactor1 = 19;  // tuned
inline int ExtensionSearchValue1 = 177;       // tuned
inline int ExtensionSearchDepthFactor2 = 80;  // tuned
inline int ExtensionSearchValue2 = 1;         // tuned

// Shallow pruning: only while the best value is no mated score (also the
// floor of the quiescence search's evasion pruning).
constexpr Value NoMatedScoreFloor = -MateBoundValue + 1;
// Move-count pruning: quiet moves beyond (improving + 1) * (depth * depth +
// base) / divisor are not searched.
constexpr int FutilityMoveCountBase = 5;
constexpr int FutilityMoveCountDivisor = 2;
// A pawn move from this rank (counted from 0 on the mover's side: the fifth
// rank) is judged like a capture here and is never futile in the quiescence
// search.
constexpr int AdvancedPawnRank = 4;
// A quiet move is cut by its pair histories up to this reduced depth (one
// more after a good parent move); by futility up to this one, when the
// static evaluation + FutilityPruningValue + FutilityPruningFactor * reduced
// depth does not reach alpha; and by a static exchange that loses more than
// this per reduced ply squared.
constexpr Depth HistoryPruningMaxDepth = 2;
constexpr Depth FutilityPruningMaxDepth = 6;
inline int FutilityPruningValue = 256;   // tuned
inline int FutilityPruningFactor = 200;  // tuned
constexpr int QuietSeeMarginPerPlySquared = 29;

// Late move reductions: from this depth. Reduction-table entry i is ln(i) *
// ReductionScale / ReductionLogDivisor, and the product of two entries is in
// units of 1/ReductionScale² of a ply; beyond one ply (and the rounding
// step) a node that is not improving reduces one ply more. One ply less
// after a parent move this late; two more at cut nodes and two less for a
// move that escapes a capture. The statistics score is centred on its
// offset, and every divisor of it takes one ply off. Under "Deep Analysis
// ICC" no move is reduced at a ply below depth / divisor - margin.
constexpr Depth LateReductionMinDepth = 3;
constexpr int32_t ReductionScale = 1024;
constexpr double ReductionLogDivisor = 1.396424004376894;
constexpr int32_t DeepReductionProduct = ReductionScale * ReductionScale + ReductionScale - 1;
constexpr int LateParentMoveCount = 15;
constexpr Depth CutNodeReduction = 2;
constexpr Depth EscapeReduction = 2;
constexpr int StatScoreOffset = 4000;
constexpr int StatScorePerPly = 20000;
constexpr Depth DeepAnalysisDepthDivisor = 2;
constexpr int DeepAnalysisPlyMargin = 1;

// End of the node: the searched moves the histories learn from, at most
// this many of each; when every move failed low, in PV nodes and from this
// depth the parent's quiet move earns a bonus.
constexpr int MaxCapturesSearched = 32;
constexpr int MaxQuietsSearched = 64;
constexpr Depth FailLowBonusMinDepth = 3;
// The history bonus of a move that proved itself at depth d (here and in
// the transposition cutoff's updates): PerPlySquared * d² + PerPly * d -
// Offset up to the bonus's depth limit, 0 beyond it.
constexpr Depth HistoryBonusMaxDepth = 17;
constexpr int HistoryBonusPerPlySquared = 29;
constexpr int HistoryBonusPerPly = 138;
constexpr int HistoryBonusOffset = 134;

// ===== The quiescence search ==============================================

// Table depths: its first ply (which searches checks too, and every node in
// check) ranks above the captures-only plies.
constexpr Depth DepthChecksPly = 0;
constexpr Depth DepthCapturesOnly = -1;

// Futility: the stand-pat score plus this and the victim's value must reach
// alpha for a capture to be worth a look.
constexpr Value QuiescenceFutilityMargin = 128;

// Evasion pruning: in check, quiet evasions that lose material are pruned
// after this many moves at the first ply (and at once deeper).
constexpr int EvasionsBeforePruning = 2;
