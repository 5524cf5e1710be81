/*
 * Exercises the counted string RStringCT through what a caller can observe: its buffer pointer,
 * its holder count and its text. Copies share one buffer, so many tests keep a second holder and
 * check that a write through the first detaches it instead of changing both. Empty text is held as
 * no buffer at all, and a null GetData() is therefore expected wherever a result is empty by
 * construction. The free functions for comparing, folding and formatting are checked at the edges
 * of their ranges.
 */
#include "core/strings/rstring.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RString, EveryEmptyFormHasNoBufferAndReadsAsEmptyText) {
  // A zero or negative count wins over the text, so "abc" with -3 is empty, and so is "" with a
  // count of 5.
  const RStringCT forms[] = {RStringCT(), RStringCT(static_cast<const char*>(nullptr)), RStringCT(""),
                             RStringCT("abc", 0), RStringCT(static_cast<const char*>(nullptr), 0),
                             RStringCT("", 5), RStringCT("", ""), RStringCT("abc", -3)};
  for (const RStringCT& s : forms) {
    EXPECT_EQ(s.GetData(), nullptr);
    ASSERT_NE(s.CStr(), nullptr);
    EXPECT_STREQ(s.CStr(), "");
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s[0], '\0');
    EXPECT_TRUE(s == "");
    EXPECT_TRUE(s == RStringCT());
  }
}

// The count sizes the buffer and the text sets the length: "ab" with 5 gives 6 bytes, of which
// indexes 2 to 5 are NUL.
TEST(RString, FirstNCharactersOfShorterTextKeepOnlyThatTextNulPadded) {
  const RStringCT s("ab", 5);
  ASSERT_NE(s.GetData(), nullptr);
  EXPECT_EQ(s.GetData()->Size(), 6);  // n characters and the NUL
  EXPECT_EQ(s.GetLength(), 2);
  EXPECT_STREQ(s.CStr(), "ab");
  for (int i = 2; i <= 5; i++) EXPECT_EQ(s.CStr()[i], '\0') << i;

  const RStringCT cut("abcdef", 3);
  EXPECT_STREQ(cut.CStr(), "abc");
}

TEST(RString, NullTextWithCountGivesBufferToFill) {
  RStringCT s(nullptr, 4);
  ASSERT_NE(s.GetData(), nullptr);
  EXPECT_TRUE(s.IsEmpty());
  char* chars = s.MutableData();
  // Only four characters are copied, with no terminator. The text ends properly because the fifth
  // byte was already NUL.
  std::memcpy(chars, "wxyz", 4);
  EXPECT_STREQ(s.CStr(), "wxyz");
}

TEST(RString, CopiesShareOneBufferAndReleaseIt) {
  RStringCT a("tank");
  EXPECT_EQ(a.GetRefCount(), 1);
  {
    RStringCT b(a);
    RStringCT c;
    c = b;
    EXPECT_EQ(a.GetData(), c.GetData());
    EXPECT_EQ(a.GetRefCount(), 3);
  }
  EXPECT_EQ(a.GetRefCount(), 1);
  auto& self = a;  // assigned through a reference: a self-assignment the compiler does not flag
  a = self;  // self-assignment keeps the buffer alive
  EXPECT_STREQ(a.CStr(), "tank");
  EXPECT_EQ(a.GetRefCount(), 1);
  // Assigning a string its own raw buffer must not drop the last reference before the new one is
  // taken, or the text would be freed during the assignment.
  a = a.GetData();
  EXPECT_EQ(a.GetRefCount(), 1);
  a.Free();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST(RString, ConcatenationAndComparison) {
  const RStringCT a("abc");
  EXPECT_STREQ((a + "def").CStr(), "abcdef");
  EXPECT_STREQ((a + RStringCT()).CStr(), "abc");
  EXPECT_STREQ(RStringCT(nullptr, "x").CStr(), "x");
  EXPECT_TRUE(a == RStringCT("abc"));
  EXPECT_TRUE(a != RStringCT("abC"));
  EXPECT_TRUE(a == "abc");
  EXPECT_TRUE("abc" == a);
  // A null pointer equals only an empty string.
  EXPECT_FALSE(a == static_cast<const char*>(nullptr));
  EXPECT_TRUE(RStringCT() == static_cast<const char*>(nullptr));
}

// The end index is exclusive, so (1, 3) of "abcdef" gives "bc". Ends past the text are clamped,
// and a start past it gives an empty string.
TEST(RString, SubstringSharesWholeRangeAndCopiesOthers) {
  const RStringCT s("abcdef");
  const RStringCT whole = s.Substring(0, 6);
  EXPECT_EQ(whole.GetData(), s.GetData());
  EXPECT_EQ(s.GetRefCount(), 2);
  EXPECT_EQ(s.Substring(0, 100).GetData(), s.GetData());  // clamped to the whole string

  const RStringCT tail = s.Substring(2, 100);
  EXPECT_STREQ(tail.CStr(), "cdef");
  EXPECT_NE(tail.GetData(), s.GetData());
  EXPECT_STREQ(s.Substring(1, 3).CStr(), "bc");
  EXPECT_TRUE(RStringCT("abc").Substring(5, 9).IsEmpty());
  EXPECT_TRUE(s.Substring(3, 3).IsEmpty());
}

TEST(RString, LowerKeepsSharedBufferWithoutCapitalsAndCopiesOnWrite) {
  // '[' directly follows 'Z' in ASCII, so a range test that is one too wide would take it for a
  // capital and copy the shared buffer.
  RStringCT plain("abc[");
  RStringCT plainCopy(plain);
  plain.Lower();
  EXPECT_EQ(plain.GetData(), plainCopy.GetData());
  EXPECT_EQ(plain.GetRefCount(), 2);

  RStringCT mixed("AbC");
  RStringCT other(mixed);
  mixed.Lower();
  EXPECT_STREQ(mixed.CStr(), "abc");
  EXPECT_STREQ(other.CStr(), "AbC");
  EXPECT_EQ(mixed.GetRefCount(), 1);
  EXPECT_EQ(other.GetRefCount(), 1);

  // A sole holder folds its own buffer.
  RStringData* before = other.GetData();
  other.Lower();
  EXPECT_EQ(other.GetData(), before);
  EXPECT_STREQ(other.CStr(), "abc");
}

TEST(RString, MutableDataAndCreateBuffer) {
  RStringCT a("xyz");
  RStringCT b(a);
  a.MutableData()[0] = 'X';
  EXPECT_STREQ(a.CStr(), "Xyz");
  EXPECT_STREQ(b.CStr(), "xyz");
  EXPECT_EQ(RStringCT().MutableData(), nullptr);

  // The new buffer holds three characters plus a NUL at index 3, which the three-byte copy below
  // relies on.
  char* chars = b.CreateBuffer(3);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(chars[0], '\0');
  EXPECT_EQ(chars[3], '\0');
  std::memcpy(chars, "new", 3);
  EXPECT_STREQ(b.CStr(), "new");
  EXPECT_EQ(b.CreateBuffer(0), nullptr);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetData(), nullptr);
}

struct NoCaseCase {
  const char* a;
  const char* b;
  int sign;
};

TEST(RString, CompareNoCaseFoldsOnlyAsciiCapitals) {
  // '[' and '{' differ by 32, as a letter's two cases do, yet must stay unequal. Bytes above 0x7F
  // order as negative values: 0xC4 is -60 and sorts before 'A', while 0xFF is -1 and sorts before
  // 1.
  const NoCaseCase cases[] = {
      {"ABC", "abc", 0},     {"a", "B", -1},       {"B", "a", 1},
      {"[", "{", -1},        {"\xC4", "A", -1},    {"\xC4", "\xE4", -1},
      {"abc", "ab", 1},      {"", "", 0},          {nullptr, "", 0},
      {"Tank01", "tANK01", 0}, {"\xFF", "\x01", -1},
  };
  for (const NoCaseCase& c : cases) {
    const int r = CompareNoCase(c.a, c.b);
    const int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.sign) << (c.a ? c.a : "(null)") << " vs " << c.b;
  }
}

TEST(RString, ToLowerInPlaceAndIsLowerCaseTouchOnlyAToZ) {
  char text[] = "AZaz[\\]@\xC4\xD6_09";
  EXPECT_EQ(ToLowerInPlace(text), text);
  EXPECT_STREQ(text, "azaz[\\]@\xC4\xD6_09");
  EXPECT_TRUE(IsLowerCase(text));
  EXPECT_FALSE(IsLowerCase("abcZ"));
  EXPECT_TRUE(RStringCT("\xC4").IsLowerCase());
}

TEST(RString, FormatRStringCutsAt1023Characters) {
  const std::string long2000(2000, 'q');
  const RStringCT s = FormatRString("%s", long2000.c_str());
  EXPECT_EQ(s.GetLength(), 1023);
  EXPECT_EQ(std::string(s.CStr()), long2000.substr(0, 1023));

  EXPECT_STREQ(FormatRString("Veh-%d:%s", 7, "x").CStr(), "Veh-7:x");
  EXPECT_TRUE(FormatRString("%s", "").IsEmpty());
  // The lowest int is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_STREQ(RStringFromInt(-2147483647 - 1).CStr(), "-2147483648");
}

TEST(RString, CountsStayExactWhenCopiedOnSeveralThreads) {
  const RStringCT shared("shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    // Capturing by reference adds no holder, so the final count must return to exactly 1. The
    // string has to outlive the threads, which the joins ensure.
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; i++) {
        RStringCT copy(shared);
        RStringCT other;
        other = copy;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared.GetRefCount(), 1);
}

}  // namespace
