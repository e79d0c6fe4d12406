// Documents far deeper than any call stack, and documents of 100 MB: nothing may recurse with the
// depth of the document or take time beyond linear.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "tests/support/FormatSettingsGuard.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

// Runs body on a thread with a 256 KiB stack, as a small worker thread would have.
void RunOnSmallStack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  // The thread gets its own heap copy of body, and run wraps the pointer in a unique_ptr first, so
  // the copy is freed when the thread ends, even if the body throws.
  auto* task = new std::function<void()>(body);
  const auto run = [](void* argument) -> void* {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(argument));
    (*owned)();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, task), 0);
  // Bodies capture the caller's locals by reference, so the join must come before this function
  // returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

std::string Nested(size_t depth) {
  std::string text;
  // Each level needs 7 characters, 3 to open and 4 to close. Reserving 9 leaves room for the 7
  // characters in the middle from depth 4 upwards, so the text is built without reallocation.
  text.reserve(depth * 9);
  for (size_t i = 0; i < depth; ++i) text += "<a>";
  text += "x&amp;y";
  for (size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// Visits every node without recursion.
size_t PrepareAll(TxmlNode& root) {
  size_t count = 0;
  // The pending nodes live in a heap vector, so depth costs heap memory and not stack. Taking from
  // the back visits the last child first, which does not matter for a count.
  std::vector<TxmlNode*> pending{&root};
  while (!pending.empty()) {
    TxmlNode* node = pending.back();
    pending.pop_back();
    node->Prepare();
    ++count;
    pending.insert(pending.end(), node->Children().begin(), node->Children().end());
  }
  return count;
}

TEST(DeepDocument, MillionLevelsAreReadPreparedAndDestroyedOnASmallStack) {
  test::FormatSettingsGuard locale("en_US");
  const std::string text = Nested(1'000'000);
  RunOnSmallStack([&] {
    TxmlParser parser;
    parser.LoadFromBuffer(text);
    TxmlNodePtr root = parser.TakeRoot();
    // One million elements plus the root above them.
    EXPECT_EQ(PrepareAll(*root), 1'000'001u);
    const TxmlNode* deepest = root.get();
    while (deepest->Count() > 0) deepest = deepest->GetNodes(0);
    EXPECT_TRUE(deepest->GetValid());
    // The value reads as decoded text, x&amp;y having become x&y, after PrepareAll has visited the
    // node.
    EXPECT_EQ(const_cast<TxmlNode*>(deepest)->GetValue(), "x&y");
  });
}

TEST(DeepDocument, TenThousandLevelsAreWrittenOnASmallStack) {
  test::FormatSettingsGuard locale("en_US");
  RunOnSmallStack([] {
    TxmlParser parser;
    parser.LoadFromBuffer(Nested(10'000));
    TMemoryStream stream;
    parser.GetRoot()->SaveToStream(stream, {}, kStandardWriteOptions);
    const std::string& out = stream.Data();
    // Two lines per level but the innermost, each indented by twice its level.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 + 2 * 10'000 - 1);
    // The innermost element is at level 10,000, so 20,000 spaces stand before it, and its text
    // keeps both tags on one line.
    EXPECT_NE(out.find(std::string(2 * 10'000, ' ') + "<a>x&amp;y</a>\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 8), "  </a>\r\n");
  });
}

TEST(LargeDocument, HundredMegabytesRoundTrip) {
  test::FormatSettingsGuard locale("en_US");
  std::string text = "<?xml version=\"1.0\"?>\r\n<Settings>\r\n";
  // The size ends the loop, not a record count. Taking i modulo 1000 repeats a thousand element
  // names, while the item and note texts stay distinct.
  for (int i = 0; text.size() < 100u * 1024 * 1024; ++i) {
    text += "  <Key" + std::to_string(i % 1000) + " Name=\"item " + std::to_string(i) +
            "\" Value=\"a &amp; b\" Flag=\"True\">\r\n    <Note>text " + std::to_string(i) +
            "</Note>\r\n  </Key" + std::to_string(i % 1000) + ">\r\n";
  }
  text += "</Settings>\r\n";
  TxmlParser parser;
  parser.LoadFromBuffer(text);
  TxmlNode& settings = *parser.GetRoot()->GetNodes(0);
  // A record takes roughly 100 bytes, so 104,857,600 bytes hold slightly more than a million of
  // them.
  ASSERT_GT(settings.Count(), 1'000'000);
  TMemoryStream first;
  parser.GetRoot()->SaveToStream(first, {}, kStandardWriteOptions);
  TxmlParser again;
  again.LoadFromBuffer(first.Data());
  TMemoryStream second;
  again.GetRoot()->SaveToStream(second, {}, kStandardWriteOptions);
  // The second output is compared with the first and not with the input, so the test asks for a
  // stable written form, not for the input's own layout.
  EXPECT_EQ(second.Data(), first.Data());
  EXPECT_EQ(settings.GetNodes(7)->GetAttrTable()->Get("Value"), u"a & b");
}

}  // namespace
}  // namespace td
