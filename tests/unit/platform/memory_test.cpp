#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Ranges that start and end inside pages, span none, one or several whole
// pages: everything inside reads zero afterwards, nothing outside changes.
TEST(ZeroPages, ZeroesExactlyTheRange) {
  constexpr size_t Size = 64 * 4096;
  struct Case {
    size_t offset, length;
  } cases[] = {{0, Size},    {1, 100},        {4000, 200}, {123, 3 * 4096 + 77},
               {4096, 8192}, {77, Size - 200}};
  auto* block = static_cast<uint8_t*>(allocate_zeroed_pages(Size));
  ASSERT_NE(block, nullptr);
  for (const Case& c : cases) {
    std::memset(block, 0xAB, Size);
    zero_pages(block + c.offset, c.length);
    for (size_t i = 0; i < Size; ++i) {
      bool inside = i >= c.offset && i < c.offset + c.length;
      ASSERT_EQ(block[i], inside ? 0 : 0xAB)
          << "offset " << c.offset << " length " << c.length << " byte " << i;
    }
  }
  free_pages(block, Size);
}

// Faulting pages in keeps every byte, on a fresh block and on one with data,
// over ranges that start and end inside pages; a huge-page block too.
TEST(FaultInPages, KeepsTheContents) {
  constexpr size_t Size = 64 * 4096;
  struct Case {
    size_t offset, length;
  } cases[] = {{0, Size}, {1, 100}, {4000, 200}, {123, 3 * 4096 + 77}, {77, Size - 200}};
  for (bool large : {false, true}) {
    auto* block = static_cast<uint8_t*>(large ? allocate_large_pages(Size)
                                              : allocate_zeroed_pages(Size));
    if (!block) continue;  // no huge pages here
    for (const Case& c : cases) {
      fault_in_pages(block + c.offset, c.length);
      for (size_t i = 0; i < Size; ++i) ASSERT_EQ(block[i], 0) << "fresh, byte " << i;
    }
    for (size_t i = 0; i < Size; ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const Case& c : cases) fault_in_pages(block + c.offset, c.length);
    for (size_t i = 0; i < Size; ++i)
      ASSERT_EQ(block[i], static_cast<uint8_t>(i * 7 + 1)) << "written, byte " << i;
    large ? free_large_pages(block, Size) : free_pages(block, Size);
  }
}

}  // namespace
