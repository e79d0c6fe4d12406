// Lookups, copies and merges of documents far deeper than a small call stack could recurse.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "tests/support/FormatSettingsGuard.h"
#include "trialdesk/xml/xXML.h"
#include "trialdesk/xml/xXMLLists.h"

namespace td {
namespace {

constexpr int kDepth = 100'000;

// Runs body on a thread with a 256 KiB stack, far too small for one frame per level.
void RunOnSmallStack(const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  const auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A chain of kDepth nodes named a below a root; the last one is named z and has id 7.
TxmlNodePtr Chain() {
  auto root = TxmlNode::NewRoot();
  TxmlNode* node = root.get();
  for (int i = 0; i < kDepth; ++i) node = node->Add("a");
  node->SetName("z");
  node->SetValues("id", u"7");
  return root;
}

int Depth(const TxmlNode& root) {
  int depth = 0;
  for (const TxmlNode* node = &root; node->Count() > 0; node = node->GetNodes(0)) ++depth;
  return depth;
}

TEST(DeepEdit, LookupsCopiesAndMergesDoNotRecurseWithTheDepth) {
  test::FormatSettingsGuard locale("en_US");
  RunOnSmallStack([] {
    TxmlNodePtr root = Chain();
    TxmlNode* deepest = root->FindNode("z", TFindNodeOptions{fnRecursive});
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(root->FindNodeByAttrRecursive(u"z", u"id", u"7"), deepest);
    EXPECT_EQ(deepest->GetPath().size(), 2u * kDepth);
    EXPECT_EQ(root->List("a", true)->Count(), kDepth - 1);
    bool sound = false;
    EXPECT_EQ(root->Check(&sound), S_OK);

    auto copy = TxmlNode::NewRoot();
    copy->CopyNode(root.get(), false);
    EXPECT_EQ(Depth(*copy), kDepth);
    copy->CopyNode(root.get(), false);  // merges onto the first copy
    EXPECT_EQ(copy->Count(), 1);

    TxmlNodePtr other = Chain();
    copy->Merge(other.get(), "");
    EXPECT_EQ(Depth(*copy), kDepth);
    EXPECT_EQ(Depth(*other), kDepth);  // every node had a counterpart

    auto assigned = TxmlNode::NewRoot();
    assigned->Assign(root.get());
    EXPECT_EQ(Depth(*assigned), kDepth);
  });
}

}  // namespace
}  // namespace td
