// What the compiler was told it may use, read from its predefined macros:
// this file is compiled with the engine's own processor flags (unlike
// processor_check.cpp), and holds data only, no code.
#include "platform/processor_check.h"

namespace {

// Unused at the baseline level, which adds no feature.
[[maybe_unused]] constexpr unsigned long bit(ProcessorFeature f) { return 1ul << f; }

constexpr unsigned long compiled_features() {
  unsigned long f = 0;
#if defined(__SSE3__)
  f |= bit(FeatureSse3);
#endif
#if defined(__SSSE3__)
  f |= bit(FeatureSsse3);
#endif
#if defined(__SSE4_1__)
  f |= bit(FeatureSse41);
#endif
#if defined(__SSE4_2__)
  f |= bit(FeatureSse42);
#endif
#if defined(__POPCNT__)
  f |= bit(FeaturePopcnt);
#endif
#if defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
  f |= bit(FeatureCx16);
#endif
#if defined(__LAHF_SAHF__)
  f |= bit(FeatureLahf);
#endif
#if defined(__AVX__)
  f |= bit(FeatureAvx);
#endif
#if defined(__AVX2__)
  f |= bit(FeatureAvx2);
#endif
#if defined(__BMI__)
  f |= bit(FeatureBmi1);
#endif
#if defined(__BMI2__)
  f |= bit(FeatureBmi2);
#endif
#if defined(__FMA__)
  f |= bit(FeatureFma);
#endif
#if defined(__F16C__)
  f |= bit(FeatureF16c);
#endif
#if defined(__LZCNT__)
  f |= bit(FeatureLzcnt);
#endif
#if defined(__MOVBE__)
  f |= bit(FeatureMovbe);
#endif
#if defined(__AVX512F__)
  f |= bit(FeatureAvx512F);
#endif
#if defined(__AVX512BW__)
  f |= bit(FeatureAvx512Bw);
#endif
#if defined(__AVX512CD__)
  f |= bit(FeatureAvx512Cd);
#endif
#if defined(__AVX512DQ__)
  f |= bit(FeatureAvx512Dq);
#endif
#if defined(__AVX512VL__)
  f |= bit(FeatureAvx512Vl);
#endif
  return f;
}

}  // namespace

extern "C" const unsigned long tolmarin_build_features = compiled_features();
