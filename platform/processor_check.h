// The processor check: a program built for a processor level (x86-64-v2,
// -v3, -v4 or the building machine) refuses to run, with one line naming
// the missing feature and the level to use instead, on a processor that
// lacks any instruction the compiler was allowed to use.
#pragma once

// The instruction-set features the levels add to the x86-64 baseline, level
// by level, each level's best-known features first (the check names the
// first missing one of the build's own level).
enum ProcessorFeature : unsigned {
  FeaturePopcnt, FeatureSse42, FeatureSse41, FeatureSsse3, FeatureSse3, FeatureCx16, FeatureLahf,
  FeatureAvx2, FeatureBmi2, FeatureAvx, FeatureBmi1, FeatureFma, FeatureF16c, FeatureLzcnt,
  FeatureMovbe,
  FeatureAvx512F, FeatureAvx512Bw, FeatureAvx512Cd, FeatureAvx512Dq, FeatureAvx512Vl,
  FeatureCount
};

// The features the engine was compiled to use, one bit per ProcessorFeature
// (defined in processor_level.cpp, which is compiled with the level's flags).
extern "C" const unsigned long tolmarin_build_features;

// Ends the program with status 1 and one line on standard error when this
// processor lacks a feature of tolmarin_build_features. Built for the
// baseline processor; on ELF systems it runs before every static
// initialiser, elsewhere the entry point calls it first.
extern "C" void check_processor_level();
