#include "core/strings/text_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

uint32_t ByteRule(const unsigned char* p, size_t n, bool fold) {
  uint32_t h = 0;
  for (size_t i = 0; i < n; i++) {
    const uint32_t c = p[i];
    h = h * 33u + ((fold && c >= 'A' && c <= 'Z') ? c + 32u : c);
  }
  return h;
}

// Every start position within a word, every length up to five words, bytes of every kind
// (capitals, the folding edges, high bytes), and bytes past the NUL that are not zero: the
// word steps give the byte rule's value and the length, whatever lies around the text.
TEST(TextHash, WordStepsGiveTheByteRuleAtEveryAlignmentAndLength) {
  const unsigned char alphabet[] = {'A', 'Z', 'a', 'z', '@', '[', '`', '{', 0x80, 0xC4, 0xFF, '0', '_', '\\', 0x01, 0x7F};
  std::vector<unsigned char> buffer(128);
  for (size_t start = 0; start < 16; start++) {
    for (size_t length = 0; length <= 41; length++) {
      for (size_t i = 0; i < buffer.size(); i++) buffer[i] = static_cast<unsigned char>(0xA5 ^ i);  // no zero
      for (size_t i = 0; i < length; i++) buffer[start + i] = alphabet[(i * 7 + start) % sizeof(alphabet)];
      buffer[start + length] = 0;
      const unsigned char* text = buffer.data() + start;
      const char* c = reinterpret_cast<const char*>(text);
      size_t measured = 999;
      EXPECT_EQ(text_hash::HashTerminated<false>(c, &measured), ByteRule(text, length, false)) << start << " " << length;
      EXPECT_EQ(measured, length) << start << " " << length;
      EXPECT_EQ(text_hash::HashTerminated<true>(c), ByteRule(text, length, true)) << start << " " << length;
      EXPECT_EQ(text_hash::HashBytes<false>(c, length), ByteRule(text, length, false)) << start << " " << length;
      EXPECT_EQ(text_hash::HashBytes<true>(c, length), ByteRule(text, length, true)) << start << " " << length;
    }
  }
}

// A counted run may hold NULs: they are hashed as bytes like any other.
TEST(TextHash, CountedBytesIncludeNuls) {
  const unsigned char bytes[] = {'a', 0, 'B', 0, 0, 0xFF, 'x', 0, 'Q', 'r', 0, 's'};
  for (size_t n = 0; n <= sizeof(bytes); n++) {
    const char* c = reinterpret_cast<const char*>(bytes);
    EXPECT_EQ(text_hash::HashBytes<false>(c, n), ByteRule(bytes, n, false)) << n;
    EXPECT_EQ(text_hash::HashBytes<true>(c, n), ByteRule(bytes, n, true)) << n;
  }
}

// Folding a word folds each byte as the byte rule does, in every position of the word.
TEST(TextHash, WordFoldMatchesTheByteFoldForEveryByte) {
  for (int position = 0; position < 8; position++) {
    for (uint32_t c = 0; c < 256; c++) {
      const uint64_t neighbours = 0x5A41615B407A7B60ull;  // 'Z', 'A', 'a', '[', '@', 'z', '{', '`'
      const uint64_t w = (neighbours & ~(uint64_t(0xFF) << (8 * position))) | (uint64_t(c) << (8 * position));
      const uint64_t folded = text_hash::FoldWord(w);
      for (int k = 0; k < 8; k++) {
        const uint32_t before = static_cast<uint32_t>(w >> (8 * k)) & 0xFF;
        const uint32_t after = static_cast<uint32_t>(folded >> (8 * k)) & 0xFF;
        ASSERT_EQ(after, text_hash::FoldByte<true>(before)) << position << " " << c << " " << k;
      }
    }
  }
}

#if defined(__unix__)
// A text that ends at the last byte of readable memory, the next page inaccessible: the word
// reads stay inside the text's own page.
TEST(TextHash, TextEndingAtTheEdgeOfReadableMemoryIsHashedWithoutReadingBeyond) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* block = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  unsigned char* bytes = static_cast<unsigned char*>(block);
  ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
  for (size_t length = 0; length <= 24; length++) {
    unsigned char* text = bytes + page - 1 - length;  // the NUL is the page's last byte
    for (size_t i = 0; i < length; i++) text[i] = static_cast<unsigned char>('A' + i);
    text[length] = 0;
    size_t measured = 0;
    EXPECT_EQ(text_hash::HashTerminated<true>(reinterpret_cast<const char*>(text), &measured),
              ByteRule(text, length, true))
        << length;
    EXPECT_EQ(measured, length);
    EXPECT_EQ(text_hash::HashBytes<false>(reinterpret_cast<const char*>(text), length + 1),
              ByteRule(text, length + 1, false));
  }
  munmap(block, 2 * page);
}
#endif

}  // namespace
