/*
 * Checks the memory layout of a BSTR, the handling of null and empty texts, and the messages for
 * known error codes. The strings are held by TBStr, which frees them at the end of each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "trialdesk/com/ComError.h"
#include "trialdesk/com/OleAuto.h"

namespace td {
namespace {

// Reads the four bytes in front of the first character. They count bytes, not characters: four
// characters give 8.
uint32_t PrefixOf(BSTR text) {
  uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const char*>(text) - 4, sizeof prefix);
  return prefix;
}

TEST(BStr, HasTheByteCountPrefixAndTheTerminator) {
  const OLECHAR text[] = u"a\0b\x044F";
  TBStr held;
  held.Attach(SysAllocStringLen(text, 4));
  ASSERT_NE(held.Get(), nullptr);
  EXPECT_EQ(PrefixOf(held.Get()), 8u);
  EXPECT_EQ(SysStringLen(held.Get()), 4u);
  EXPECT_EQ(SysStringByteLen(held.Get()), 8u);
  EXPECT_EQ(held.Get()[4], u'\0');
  EXPECT_EQ(held.ToString(), std::u16string(text, 4));  // the embedded zero counts
}

TEST(BStr, NullTextsAndLengths) {
  // A null text stays null, while an empty one below gets a real allocation with a terminator.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BStrToString(nullptr), u"");
  SysFreeString(nullptr);

  TBStr zeroed;
  zeroed.Attach(SysAllocStringLen(nullptr, 3));
  ASSERT_EQ(zeroed.Length(), 3u);
  EXPECT_EQ(zeroed.ToString(), std::u16string(3, u'\0'));

  TBStr empty;
  empty.Attach(SysAllocString(u""));
  ASSERT_NE(empty.Get(), nullptr);
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_EQ(empty.Get()[0], u'\0');

  // 0x80000000 characters of two bytes make 2^32 bytes, one more than 32 bits can express.
  EXPECT_EQ(SysAllocStringLen(u"x", 0x80000000u), nullptr) << "the byte count would not fit the prefix";
}

TEST(SysErrorMessage, KnowsTheTextsOfTheRuntimeCodes) {
  const std::pair<HRESULT, std::string> cases[] = {
      {E_UNEXPECTED, "Catastrophic failure"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_ACCESSDENIED, "Access is denied"},
      {MakeHResult(0x80041234), ""},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(SysErrorMessage(code), text);
}

}  // namespace
}  // namespace td
