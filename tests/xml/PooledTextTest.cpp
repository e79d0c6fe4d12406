#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "trialdesk/xml/detail/PooledText.h"

namespace td {
namespace {

// Edits, many of them with a view of the text's own memory, applied alike to a pooled text and a
// std::u16string; after each the two must agree. The long run passes the pages' largest slot (1 KiB),
// so both kinds of page memory are grown into, shrunk within and freed; the short run crosses between
// the text kept inline and the text in the pages.
void EditLikeTheStandardString(size_t freshLength, size_t growth) {
  std::mt19937 random(20261217);
  const auto below = [&random](size_t bound) { return static_cast<size_t>(random() % (bound + 1)); };
  TPooledText<char16_t> text;
  std::u16string model;
  for (int step = 0; step < 4000; ++step) {
    const size_t from = below(model.size());
    const size_t count = below(model.size() - from);
    const std::u16string_view own = std::u16string_view(text).substr(from, count);
    const std::u16string fresh(below(freshLength), static_cast<char16_t>(u'a' + step % 26));
    switch (random() % 7) {
      case 0:  // a part of itself: moved within its memory
        model = model.substr(from, count);
        text.assign(own);
        break;
      case 1:  // itself after itself: read before a grown memory replaces the old
        model += model.substr(from, count);
        text.append(own);
        break;
      case 2:
        model = fresh;
        text = std::u16string_view(fresh);
        break;
      case 3:
        model += fresh;
        text.append(fresh);
        break;
      case 4:
        model.erase(from, count);
        text.erase(from, count);
        break;
      case 5: {
        const size_t size = below(model.size() + growth);
        model.resize(size);
        text.resize(size);
        break;
      }
      default: {
        const size_t size = below(model.size() + growth);
        const size_t kept = std::min(size, model.size());
        model.resize(size, u'x');
        char16_t* const memory = text.ResizeForOverwrite(size);
        std::fill(memory + kept, memory + size, u'x');
        break;
      }
    }
    ASSERT_EQ(std::u16string_view(text), model) << "step " << step;
  }
}

TEST(PooledText, EditsAgreeWithTheStandardString) {
  struct Run {
    size_t freshLength;  // the longest fresh text
    size_t growth;       // the most a resize adds
  };
  for (const Run run : {Run{700, 300}, Run{2 * TPooledText<char16_t>::kInlineRoom, 4}}) {
    SCOPED_TRACE(run.freshLength);
    EditLikeTheStandardString(run.freshLength, run.growth);
  }
}

TEST(PooledText, CopiesAreIndependentAndMovesLeaveNothingBehind) {
  TPooledText<char> original(std::string_view("a name longer than a few words"));
  TPooledText<char> copy = original;
  copy[0] = 'A';
  EXPECT_EQ(original, "a name longer than a few words");
  EXPECT_EQ(copy, "A name longer than a few words");

  const char* const memory = copy.data();
  TPooledText<char> moved = std::move(copy);
  EXPECT_EQ(moved.data(), memory);
  EXPECT_TRUE(copy.empty());  // a moved-from text is empty, and usable again
  copy = moved;
  EXPECT_EQ(copy, "A name longer than a few words");

  TPooledText<char> shortText(std::string_view("id"));  // kept inline: a move copies it
  TPooledText<char> shortMoved = std::move(shortText);
  EXPECT_EQ(shortMoved, "id");
  EXPECT_TRUE(shortText.empty());
  moved = std::move(shortMoved);  // the memory of the longer text goes back to the pages
  EXPECT_EQ(moved, "id");

  moved = std::move(original);
  EXPECT_EQ(moved, "a name longer than a few words");
  const TPooledText<char>& same = moved;
  moved = same;  // a self-assignment keeps the text
  EXPECT_EQ(moved, "a name longer than a few words");
}

TEST(PooledText, ShorterTextsReuseTheMemory) {
  TPooledText<char> text(std::string_view("sixteen letters."));
  const char* const memory = text.data();
  text = std::string_view("short");
  text.clear();
  text.append("again, sixteen!!");
  EXPECT_EQ(text.data(), memory);
  EXPECT_EQ(text, "again, sixteen!!");
}

}  // namespace
}  // namespace td
