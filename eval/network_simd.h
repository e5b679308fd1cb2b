// The network's two kernels: the accumulator step (a row sum) and the output
// sum. Each is written once in plain C++ and once over a small set of vector
// operations, with one set per instruction set; the compiler's target macros
// choose the set at compile time. All of them compute the same integers:
// accumulators add and subtract in int16 and the output in int32, both
// wrapping, so the order of the additions cannot change a result.
#pragma once

#include <cstdint>

#include "eval/network.h"

#if defined(__AVX512BW__) || defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace NetworkKernels {

// The rows to add and to take away in one accumulator step: at most a
// whole position's pieces (a refresh), else a move's two and two.
constexpr int MaxRows = 32;

struct Plain {
  static constexpr const char* Name = "plain";

  static int16_t crelu(int16_t x) {
    return x < 0 ? int16_t(0) : x > NetworkQA ? int16_t(NetworkQA) : x;
  }

  // out = in + the added rows - the removed rows, over the first hidden nodes.
  static void add_rows(int16_t* out, const int16_t* in, const int16_t* const* added,
                       int added_count, const int16_t* const* removed, int removed_count,
                       int hidden) {
    for (int i = 0; i < hidden; ++i) {
      uint16_t v = uint16_t(in[i]);
      for (int k = 0; k < added_count; ++k) v = uint16_t(v + uint16_t(added[k][i]));
      for (int k = 0; k < removed_count; ++k) v = uint16_t(v - uint16_t(removed[k][i]));
      out[i] = int16_t(v);
    }
  }

  // The output without its bias: the side to move's half (us) with the first
  // hidden weights, the other's with the second.
  static int32_t output_sum(const int16_t* us, const int16_t* them, const int16_t* weights,
                            int hidden) {
    uint32_t sum = 0;
    for (int i = 0; i < hidden; ++i) {
      sum += uint32_t(int32_t(crelu(us[i])) * weights[i]);
      sum += uint32_t(int32_t(crelu(them[i])) * weights[hidden + i]);
    }
    return int32_t(sum);
  }
};

// The kernels over one instruction set's operations: Ops gives Lanes int16
// lanes per register and load, store, add, sub, crelu (to [0, QA]), and for
// the output dot_add (adds pairwise products of int16 lanes into int32
// lanes) and total (the int32 lanes summed).
template <class Ops>
struct Vectorised {
  static void add_rows(int16_t* out, const int16_t* in, const int16_t* const* added,
                       int added_count, const int16_t* const* removed, int removed_count,
                       int hidden) {
    for (int i = 0; i < hidden; i += Ops::Lanes) {
      auto v = Ops::load(in + i);
      for (int k = 0; k < added_count; ++k) v = Ops::add(v, Ops::load(added[k] + i));
      for (int k = 0; k < removed_count; ++k) v = Ops::sub(v, Ops::load(removed[k] + i));
      Ops::store(out + i, v);
    }
  }

  static int32_t output_sum(const int16_t* us, const int16_t* them, const int16_t* weights,
                            int hidden) {
    auto sum = Ops::zero();
    for (int i = 0; i < hidden; i += Ops::Lanes) {
      sum = Ops::dot_add(sum, Ops::crelu(Ops::load(us + i)), Ops::load(weights + i));
      sum = Ops::dot_add(sum, Ops::crelu(Ops::load(them + i)), Ops::load(weights + hidden + i));
    }
    return Ops::total(sum);
  }
};

#if defined(__AVX512BW__)
struct Avx512Ops {
  static constexpr const char* Name = "AVX-512";
  static constexpr int Lanes = 32;
  using Vec = __m512i;
  static Vec zero() { return _mm512_setzero_si512(); }
  static Vec load(const int16_t* p) { return _mm512_loadu_si512(p); }
  static void store(int16_t* p, Vec v) { _mm512_storeu_si512(p, v); }
  static Vec add(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
  static Vec crelu(Vec x) {
    return _mm512_min_epi16(_mm512_max_epi16(x, zero()), _mm512_set1_epi16(NetworkQA));
  }
  static Vec dot_add(Vec sum, Vec a, Vec b) {
    return _mm512_add_epi32(sum, _mm512_madd_epi16(a, b));
  }
  static int32_t total(Vec v) { return _mm512_reduce_add_epi32(v); }
};
using VectorOps = Avx512Ops;
#define TOLMARIN_NETWORK_VECTOR 1
#elif defined(__AVX2__)
struct Avx2Ops {
  static constexpr const char* Name = "AVX2";
  static constexpr int Lanes = 16;
  using Vec = __m256i;
  static Vec zero() { return _mm256_setzero_si256(); }
  static Vec load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const Vec*>(p)); }
  static void store(int16_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<Vec*>(p), v); }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  static Vec crelu(Vec x) {
    return _mm256_min_epi16(_mm256_max_epi16(x, zero()), _mm256_set1_epi16(NetworkQA));
  }
  static Vec dot_add(Vec sum, Vec a, Vec b) {
    return _mm256_add_epi32(sum, _mm256_madd_epi16(a, b));
  }
  static int32_t total(Vec v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
  }
};
using VectorOps = Avx2Ops;
#define TOLMARIN_NETWORK_VECTOR 1
#elif defined(__SSE2__)
// The x86-64 baseline; SSE4.1 adds nothing these kernels use.
struct Sse2Ops {
  static constexpr const char* Name = "SSE2";
  static constexpr int Lanes = 8;
  using Vec = __m128i;
  static Vec zero() { return _mm_setzero_si128(); }
  static Vec load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const Vec*>(p)); }
  static void store(int16_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<Vec*>(p), v); }
  static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec crelu(Vec x) {
    return _mm_min_epi16(_mm_max_epi16(x, zero()), _mm_set1_epi16(NetworkQA));
  }
  static Vec dot_add(Vec sum, Vec a, Vec b) { return _mm_add_epi32(sum, _mm_madd_epi16(a, b)); }
  static int32_t total(Vec s) {
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
  }
};
using VectorOps = Sse2Ops;
#define TOLMARIN_NETWORK_VECTOR 1
#elif defined(__ARM_NEON)
struct NeonOps {
  static constexpr const char* Name = "NEON";
  static constexpr int Lanes = 8;
  using Vec = int16x8_t;
  static int32x4_t zero() { return vdupq_n_s32(0); }
  static Vec load(const int16_t* p) { return vld1q_s16(p); }
  static void store(int16_t* p, Vec v) { vst1q_s16(p, v); }
  static Vec add(Vec a, Vec b) { return vaddq_s16(a, b); }
  static Vec sub(Vec a, Vec b) { return vsubq_s16(a, b); }
  static Vec crelu(Vec x) {
    return vminq_s16(vmaxq_s16(x, vdupq_n_s16(0)), vdupq_n_s16(NetworkQA));
  }
  static int32x4_t dot_add(int32x4_t sum, Vec a, Vec b) {
    sum = vmlal_s16(sum, vget_low_s16(a), vget_low_s16(b));
    return vmlal_high_s16(sum, a, b);
  }
  static int32_t total(int32x4_t v) { return vaddvq_s32(v); }
};
using VectorOps = NeonOps;
#define TOLMARIN_NETWORK_VECTOR 1
#elif defined(__wasm_simd128__)
struct Simd128Ops {
  static constexpr const char* Name = "SIMD128";
  static constexpr int Lanes = 8;
  using Vec = v128_t;
  static Vec zero() { return wasm_i32x4_splat(0); }
  static Vec load(const int16_t* p) { return wasm_v128_load(p); }
  static void store(int16_t* p, Vec v) { wasm_v128_store(p, v); }
  static Vec add(Vec a, Vec b) { return wasm_i16x8_add(a, b); }
  static Vec sub(Vec a, Vec b) { return wasm_i16x8_sub(a, b); }
  static Vec crelu(Vec x) {
    return wasm_i16x8_min(wasm_i16x8_max(x, wasm_i16x8_splat(0)), wasm_i16x8_splat(NetworkQA));
  }
  static Vec dot_add(Vec sum, Vec a, Vec b) {
    return wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(a, b));
  }
  static int32_t total(Vec v) {
    return int32_t(
        uint32_t(wasm_i32x4_extract_lane(v, 0)) + uint32_t(wasm_i32x4_extract_lane(v, 1)) +
        uint32_t(wasm_i32x4_extract_lane(v, 2)) + uint32_t(wasm_i32x4_extract_lane(v, 3)));
  }
};
using VectorOps = Simd128Ops;
#define TOLMARIN_NETWORK_VECTOR 1
#endif

// The kernels the evaluation runs: the vector path of this build's target,
// or the plain one where there is none.
#ifdef TOLMARIN_NETWORK_VECTOR
using Active = Vectorised<VectorOps>;
constexpr const char* ActiveName = VectorOps::Name;
#else
using Active = Plain;
constexpr const char* ActiveName = Plain::Name;
#endif

}  // namespace NetworkKernels
