// The processor check. This file is compiled for the baseline x86-64
// processor (and outside link-time optimisation), since it must run on the
// very processors it turns away: it uses only cpuid, xgetbv, write and
// _exit, and it runs before anything that the level's flags compiled.
#include "platform/processor_check.h"

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define TOLMARIN_HAVE_CPUID 1
#endif

namespace {

struct FeatureInfo {
  const char* name;
  int level;  // 2, 3 or 4: the first level of x86-64-vN that requires it
};

// Indexed by ProcessorFeature.
constexpr FeatureInfo Features[FeatureCount] = {
    {"POPCNT", 2},   {"SSE4.2", 2},   {"SSE4.1", 2},   {"SSSE3", 2},    {"SSE3", 2},
    {"CMPXCHG16B", 2}, {"LAHF-SAHF", 2},
    {"AVX2", 3},     {"BMI2", 3},     {"AVX", 3},      {"BMI1", 3},     {"FMA", 3},
    {"F16C", 3},     {"LZCNT", 3},    {"MOVBE", 3},
    {"AVX512F", 4},  {"AVX512BW", 4}, {"AVX512CD", 4}, {"AVX512DQ", 4}, {"AVX512VL", 4},
};

constexpr const char* LevelNames[5] = {"", "x86-64", "x86-64-v2", "x86-64-v3", "x86-64-v4"};

unsigned long bit(unsigned f) { return 1ul << f; }

#if defined(TOLMARIN_HAVE_CPUID)
// The XCR0 register: which register states the operating system saves on a
// task switch. Written as bytes so the baseline compiler needs no -mxsave.
unsigned long long xcr0() {
  unsigned lo, hi;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// The features this processor and its operating system offer.
unsigned long processor_features() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  unsigned long f = 0;
  const unsigned max_leaf = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  if (max_leaf < 1) return 0;
  __cpuid(1, a, b, c, d);
  const unsigned c1 = c;
  const bool osxsave = (c1 >> 27) & 1;
  const unsigned long long xcr = osxsave ? xcr0() : 0;
  const bool ymm_state = (xcr & 0x6) == 0x6;     // SSE and AVX state
  const bool zmm_state = (xcr & 0xE6) == 0xE6;   // plus opmask and the upper ZMM halves
  if ((c1 >> 0) & 1) f |= bit(FeatureSse3);
  if ((c1 >> 9) & 1) f |= bit(FeatureSsse3);
  if ((c1 >> 19) & 1) f |= bit(FeatureSse41);
  if ((c1 >> 20) & 1) f |= bit(FeatureSse42);
  if ((c1 >> 23) & 1) f |= bit(FeaturePopcnt);
  if ((c1 >> 13) & 1) f |= bit(FeatureCx16);
  if ((c1 >> 22) & 1) f |= bit(FeatureMovbe);
  if (((c1 >> 28) & 1) && ymm_state) f |= bit(FeatureAvx);
  if (((c1 >> 12) & 1) && ymm_state) f |= bit(FeatureFma);
  if (((c1 >> 29) & 1) && ymm_state) f |= bit(FeatureF16c);
  if (static_cast<unsigned>(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000001u) {
    __cpuid(0x80000001, a, b, c, d);
    if ((c >> 0) & 1) f |= bit(FeatureLahf);
    if ((c >> 5) & 1) f |= bit(FeatureLzcnt);
  }
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    if ((b >> 3) & 1) f |= bit(FeatureBmi1);
    if ((b >> 8) & 1) f |= bit(FeatureBmi2);
    if (((b >> 5) & 1) && ymm_state) f |= bit(FeatureAvx2);
    if (zmm_state) {
      if ((b >> 16) & 1) f |= bit(FeatureAvx512F);
      if ((b >> 30) & 1) f |= bit(FeatureAvx512Bw);
      if ((b >> 28) & 1) f |= bit(FeatureAvx512Cd);
      if ((b >> 17) & 1) f |= bit(FeatureAvx512Dq);
      if ((b >> 31) & 1) f |= bit(FeatureAvx512Vl);
    }
  }
  return f;
}
#else
// Not an x86 processor: nothing to check.
unsigned long processor_features() { return tolmarin_build_features; }
#endif

// The highest level all of whose features this processor has.
int best_level(unsigned long have) {
  int level = 4;
  for (unsigned f = 0; f < FeatureCount; ++f)
    if (!(have & bit(f)) && Features[f].level - 1 < level) level = Features[f].level - 1;
  return level;
}

void append(char* line, int& length, int capacity, const char* text) {
  for (int i = 0; text[i] && length < capacity; ++i) line[length++] = text[i];
}

// The level of a set of features: the highest level any of them belongs to.
int build_level(unsigned long features) {
  int level = 1;
  for (unsigned f = 0; f < FeatureCount; ++f)
    if ((features & bit(f)) && Features[f].level > level) level = Features[f].level;
  return level;
}

// The missing feature to name: the first of the build's own level, else of
// the level below, and so on; FeatureCount when nothing is missing.
unsigned first_missing(unsigned long need, unsigned long have) {
  for (int level = 4; level >= 2; --level)
    for (unsigned f = 0; f < FeatureCount; ++f)
      if (Features[f].level == level && (need & bit(f)) && !(have & bit(f))) return f;
  return FeatureCount;
}

}  // namespace

extern "C" void check_processor_level() {
  const unsigned long need = tolmarin_build_features;
  const unsigned long have = processor_features();
  const unsigned missing = first_missing(need, have);
  if (missing == FeatureCount) return;

  // "Tolmarin: this build needs AVX2 (x86-64-v3); this processor lacks it:
  // use the x86-64-v2 build"
  char line[160];
  int length = 0;
  const int capacity = static_cast<int>(sizeof line);
  append(line, length, capacity, "Tolmarin: this build needs ");
  append(line, length, capacity, Features[missing].name);
  append(line, length, capacity, " (");
  append(line, length, capacity, LevelNames[build_level(need)]);
  append(line, length, capacity, "); this processor lacks it: use the ");
  append(line, length, capacity, LevelNames[best_level(have)]);
  append(line, length, capacity, " build\n");
  if (write(2, line, static_cast<size_t>(length)) < 0) {
    // Nothing more can be said.
  }
  _exit(1);
}

#if defined(__ELF__)
// Runs before every static initialiser of the program (and of the C++
// runtime linked into it), any of which the level's flags may have compiled.
__attribute__((section(".preinit_array"), used)) static void (*const run_processor_check)() =
    check_processor_level;
#endif
