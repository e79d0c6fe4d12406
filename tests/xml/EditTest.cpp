/*
 * Exercises every kind of change to a node tree: adding, deleting, moving, re-parenting,
 * detaching, copying, assigning and merging. Most tests parse a small tree, edit it and compare
 * the text from Describe, or the child names alone, with the expected result. In that text ~ marks
 * a node that is not valid and * one that is prepared, so the expectations pin down node state as
 * well as structure. Ownership runs through TxmlNodePtr: a node in a tree belongs to that tree, a
 * detached one to its handle. The last tests check that a refused edit throws and changes nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeText.h"
#include "trialdesk/xml/xXML.h"

namespace td {
namespace {

using test::ChildNames;
using test::Describe;
using test::ParseTree;

// Recurses once per level, which suits the shallow trees used here. It marks whole trees as
// prepared so that their descriptions can be compared without differing in that mark.
void PrepareAll(TxmlNode& node) {
  node.Prepare();
  for (TxmlNode* child : node.Children()) PrepareAll(*child);
}

// Holds the locale fixed for the whole of each test, because name matching depends on it.
class Edit : public ::testing::Test {
  test::FormatSettingsGuard FLocale{"en_US"};
};

TEST_F(Edit, AddingAndInserting) {
  auto root = TxmlNode::NewRoot();
  root->Add();
  root->Add("x");
  root->AddNode("y");
  // The node added without a name shows as nothing before the space, and unlike the two named ones
  // it carries no ~.
  EXPECT_EQ(Describe(*root), "{ ~x ~y}");
  // Position 3 equals the count and therefore appends. The later Insert(6) fails because by then
  // there are five children and 5 is the last position allowed.
  root->Insert(3)->SetName("last");
  root->Insert(0)->SetName("first");
  EXPECT_EQ(Describe(*root), "{first  ~x ~y last}");
  EXPECT_THROW(root->Insert(6), EListError);
  EXPECT_THROW(root->Insert(-1), EListError);
  EXPECT_EQ(root->Count(), 5);
}

TEST_F(Edit, DeletingByPositionNameAndIdentity) {
  auto root = ParseTree("<a/><b id=\"1\"/><b id=\"2\"/><c/>");
  // Deleting by name ignores case and removes the first match only, so the b with id 2 stays. A
  // name that matches nothing is ignored.
  root->Delete("B");
  EXPECT_EQ(ChildNames(*root), "a b c");
  EXPECT_EQ(root->GetNodes(1)->GetValues("id"), u"2");
  root->Delete("missing");

  auto other = ParseTree("<z/>");
  // A node that is not a child of root is left alone with its own parent, and a null node is
  // ignored too. The cast picks the overload that takes a node.
  root->Delete(other->GetNodes(0));
  root->Delete(static_cast<TxmlNode*>(nullptr));
  EXPECT_EQ(ChildNames(*other), "z");
  root->Delete(root->GetNodes(2));
  EXPECT_EQ(ChildNames(*root), "a b");

  // Two children are left, so 0 and 1 are valid and 2 is the first position past the end. The
  // message names the position that was asked for.
  for (const int bad : {-1, 2, 3}) {
    try {
      root->Delete(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  root->Delete(0);
  EXPECT_EQ(ChildNames(*root), "b");
  root->GetNodes(0)->Remove();
  EXPECT_EQ(root->Count(), 0);
}

TEST_F(Edit, ReparentingAppendsUnlessTheParentStaysTheSame) {
  auto root = ParseTree("<a/><b/><c><d/></c>");
  TxmlNode* a = root->GetNodes(0);
  // Giving a node the parent it already has must not send it to the end: a stays first after both
  // calls.
  a->SetParent(root.get());
  EXPECT_EQ(root->Add(a), a);
  EXPECT_EQ(ChildNames(*root), "a b c");
  TxmlNode* c = root->GetNodes(2);
  // A real change of parent appends, so a lands after d, and c moves up from position 2 to 1.
  c->Add(a);
  EXPECT_EQ(Describe(*root), "Root{b c{d a}}");
  EXPECT_EQ(a->GetParent(), c);

  // After SetParent(nullptr) no tree owns the node any more, so the handle is there to free it.
  TxmlNodePtr detached(c->GetNodes(0));
  detached->SetParent(nullptr);
  EXPECT_EQ(detached->GetParent(), nullptr);
  EXPECT_EQ(Describe(*root), "Root{b c{a}}");
}

// A detached subtree belongs to its handle and outlives the tree it came from, wherever its nodes were
// allocated.
TEST_F(Edit, DetachHandsOverASubtreeThatOutlivesItsTree) {
  TxmlNodePtr kept;
  {
    // This tree is destroyed at the end of the block, so the checks after it read the name,
    // attribute and text of a subtree whose tree is gone.
    auto root = ParseTree("<a/><b x=\"1\"><c>text</c></b><d/>");
    kept = root->GetNodes(1)->Detach();
    EXPECT_EQ(ChildNames(*root), "a d");
  }
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_EQ(Describe(*kept), "b[x=1]{c=\"text\"}");
  EXPECT_EQ(kept->GetValues("x"), u"1");
  EXPECT_EQ(kept->GetNodes(0)->GetValue(), "text");
  auto other = ParseTree("<e/>");
  EXPECT_EQ(other->Add(std::move(kept))->GetName(), "b");  // owned by other from here
  EXPECT_EQ(ChildNames(*other), "e b");
  EXPECT_THROW(other->Add(TxmlNodePtr()), Exception);
  // A refused hand-over leaves the node with its owner: here a tree handed to one of its own nodes.
  TxmlNode* leaf = other->GetNodes(1)->GetNodes(0);
  EXPECT_THROW(leaf->Add(std::move(other)), Exception);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ChildNames(*other), "e b");
}

TEST_F(Edit, MovingKeepsTheOrderOfTheOthers) {
  auto root = ParseTree("<a/><b/><c/><d/>");
  // The target is the position after the node has been taken out: without a the list is b c d, and
  // inserting a at 2 gives b c a d.
  root->Move(0, 2);
  EXPECT_EQ(ChildNames(*root), "b c a d");
  root->Move(3, 0);
  EXPECT_EQ(ChildNames(*root), "d b c a");
  root->Move(7, 7);  // equal positions: nothing, not even a range check
  // Unlike Insert, Move does not accept the count itself as a position, so with four children 3 is
  // the last valid target.
  EXPECT_THROW(root->Move(0, 4), EListError);
  EXPECT_THROW(root->Move(-1, 0), EListError);
  EXPECT_EQ(ChildNames(*root), "d b c a");

  auto single = ParseTree("<only/>");
  single->Move(1, 1);
  EXPECT_EQ(ChildNames(*single), "only");
}

// A child list holds one child in place and the rest in an array that grows: a fixed-seed run of
// appends, inserts, deletes, moves and re-parentings keeps the same order as a plain list doing the same.
TEST_F(Edit, ChildListsKeepTheirOrderThroughEveryEdit) {
  auto root = TxmlNode::NewRoot();
  // Both parents hang below one root, so nodes moved from parent to other stay in the tree and the
  // final Check covers them too.
  TxmlNode& other = *root->Add("other");
  TxmlNode& parent = *root->Add("parent");
  std::vector<TxmlNode*> model;
  uint32_t state = 12345;
  const auto next = [&state](uint32_t bound) {
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform. The
    // result is taken from the upper bits, as the low bits of such a generator repeat after short
    // periods.
    state = state * 1103515245U + 12345U;
    return static_cast<int>((state >> 16) % bound);
  };
  for (int step = 0; step < 400; ++step) {
    const int count = static_cast<int>(model.size());
    // With fewer than three children only append and insert can be drawn. The other cases pass
    // count as the bound, which must not be zero.
    switch (next(count < 3 ? 2 : 5)) {
      case 0:
        model.push_back(parent.Add("a"));
        break;
      case 1: {
        // There are count + 1 places to insert at, the end included.
        const int at = next(static_cast<uint32_t>(count) + 1);
        model.insert(model.begin() + at, parent.Insert(at));
        break;
      }
      case 2: {
        const int at = next(static_cast<uint32_t>(count));
        parent.Delete(at);
        model.erase(model.begin() + at);
        break;
      }
      case 3: {
        const int from = next(static_cast<uint32_t>(count));
        const int to = next(static_cast<uint32_t>(count));
        parent.Move(from, to);
        // The pointer is saved before the erase. Erasing first and inserting at to afterwards
        // follows the same position rule as Move.
        TxmlNode* moved = model[static_cast<size_t>(from)];
        model.erase(model.begin() + from);
        model.insert(model.begin() + to, moved);
        break;
      }
      default: {
        const int at = next(static_cast<uint32_t>(count));
        model[static_cast<size_t>(at)]->SetParent(&other);
        model.erase(model.begin() + at);
        break;
      }
    }
    // Comparing pointers proves that the same nodes are in the same order, which names could not
    // show as the children made by Add are all called a. The step number locates a failure.
    ASSERT_EQ(std::vector<TxmlNode*>(parent.Children().begin(), parent.Children().end()), model) << step;
  }
  bool sound = false;
  EXPECT_EQ(root->Check(&sound), S_OK);
  EXPECT_TRUE(sound);
}

TEST_F(Edit, CopyNodeMergesByNameAttribute) {
  auto source = ParseTree("<n Name=\"x\" v=\"1\">text<c/></n>");
  auto target = TxmlNode::NewRoot();
  target->CopyNode(source->GetNodes(0), true);
  // The second copy finds the n with the same Name and writes onto it, so the target still has one
  // child.
  target->CopyNode(source->GetNodes(0), true);
  EXPECT_EQ(Describe(*target), "{~*n[Name=x v=1]=\"text\"{~*c}}");

  // The Name values X and x match without regard to case. The matched node takes over the source's
  // attributes, so old disappears, and the n named y is untouched.
  auto existing = ParseTree("<n Name=\"X\" old=\"1\"/><n Name=\"y\"/>");
  existing->CopyNode(source->GetNodes(0), true);
  EXPECT_EQ(Describe(*existing), "Root{*n[Name=x v=1]=\"text\"{~*c} n[Name=y]}");

  auto childrenOnly = TxmlNode::NewRoot();
  // With false only the children are copied. The source's own name, attributes and text stay
  // behind.
  childrenOnly->CopyNode(source->GetNodes(0), false);
  EXPECT_EQ(Describe(*childrenOnly), "{~*c}");
}

TEST_F(Edit, CopyingSameNamedChildrenWithoutNameAttributeMergesThem) {
  auto source = ParseTree("<n><c a=\"1\">one<p/></c><c>two<q/></c><c b=\"3\"><p/></c></n>");
  auto target = TxmlNode::NewRoot();
  target->CopyNode(source->GetNodes(0), false);
  // The three c nodes land on one another in turn. Attributes and text end as those of the last,
  // b=3 and no text, while children add up: p, then q, and the third c's p falls onto the first.
  EXPECT_EQ(Describe(*target), "{~*c[b=3]{~*p ~*q}}");
}

TEST_F(Edit, CopiesCarryDecodedAttributesAndAreMarkedPrepared) {
  // The attribute is trimmed and decoded to <b> in the copy, and the comment is copied as a child
  // node, shown with !.
  auto source = ParseTree("<n a=\" &lt;b&gt; \">&amp;<!-- note --></n>");
  auto target = TxmlNode::NewRoot();
  target->CopyNode(source->GetNodes(0), true);
  EXPECT_EQ(Describe(*target), "{~*n[a=<b>]=\"&\"{!~*=\"note\"}}");
}

TEST_F(Edit, AssignReplacesChildrenAndKeepsOwnAttributesWhenTheSourceHasNone) {
  auto tree = ParseTree("<t a=\"&lt;\">old<k/></t><s>new<c/></s><u x=\"1\"/>");
  TxmlNode* target = tree->GetNodes(0);
  target->Assign(tree->GetNodes(1));
  EXPECT_EQ(Describe(*target), "*s[a=<]=\"new\"{~*c}");  // kept attributes are decoded too
  // This source has an attribute, so its table replaces the kept one. The text and the child c go
  // as well, because u has neither.
  target->Assign(tree->GetNodes(2));
  EXPECT_EQ(Describe(*target), "*u[x=1]");
}

TEST_F(Edit, AssignAndCopyFromADescendantWorkOnASnapshot) {
  auto tree = ParseTree("<a v=\"1\"><b v=\"2\">two<c/></b></a>");
  TxmlNode* a = tree->GetNodes(0);
  // The source b is itself among the children being replaced, so the result depends on b's content
  // having been taken before a's old children go.
  a->Assign(a->GetNodes(0));
  EXPECT_EQ(Describe(*tree), "Root{*b[v=2]=\"two\"{~*c}}");

  // Copying the middle a lands on the outer a and copies its child onto the middle a itself, whose
  // child list grows meanwhile: the result is that of copying a detached copy of the source.
  auto nested = ParseTree("<a><a><a><c/></a></a></a>");
  auto reference = ParseTree("<a><a><a><c/></a></a></a>");
  auto detached = ParseTree("<a><a><c/></a></a>");
  // All three trees are prepared first, so that a difference in the final texts can come only from
  // the copying.
  for (TxmlNode* each : {nested.get(), reference.get(), detached.get()}) PrepareAll(*each);
  nested->CopyNode(nested->GetNode("a\\a", false), true);
  reference->CopyNode(detached->GetNodes(0), true);
  EXPECT_EQ(Describe(*nested), Describe(*reference));
  // The source is a{a{c}}. Its top falls on the outer a, its child a on the middle a, and c finds
  // no counterpart there and is added after the innermost a, which is why only that c carries ~.
  EXPECT_EQ(Describe(*nested), "*Root{*a{*a{*a{*c} ~*c}}}");
}

TEST_F(Edit, MergeMovesUnmatchedSubtreesAndKeepsThisSide) {
  auto a = ParseTree("<x>mine<p/></x>");
  auto b = ParseTree("<x>theirs<q/></x><y/>");
  // The matched x keeps its own text and receives q, while y has no counterpart and moves over
  // whole. That leaves b with an x that has lost its child.
  a->Merge(b.get(), "");
  EXPECT_EQ(a->GetNodes(0)->GetValue(), "mine");
  EXPECT_EQ(ChildNames(*a->GetNodes(0)), "p q");
  EXPECT_EQ(ChildNames(*a), "x y");
  EXPECT_EQ(Describe(*b), "Root{x=\"theirs\"}");
  // Merging from no node does nothing, whereas CopyNode and Assign refuse a null source.
  a->Merge(nullptr, "");

  auto withIds = ParseTree("<item id=\"1\"/>");
  auto incoming = ParseTree("<item id=\"2\"><z/></item><item id=\"1\" extra=\"e\"><w/></item>");
  withIds->Merge(incoming.get(), "id");
  // The item with id 2 moves over as a new child. The one with id 1 is matched, so its child w
  // moves but its extra attribute is not taken.
  EXPECT_EQ(Describe(*withIds), "Root{*item[id=1]{w} *item[id=2]{z}}");
}

// Matching prepares an incoming node only when a same-named node is there to compare its attribute
// with; a node that moves over unmatched keeps its values as read until they are used.
TEST_F(Edit, MergePreparesOnlyTheIncomingNodesItCompares) {
  auto target = ParseTree("<item id=\"1\"/>");
  auto incoming = ParseTree("<other id=\" &lt;2 \"/><item id=\" &lt;3 \"/>");
  // Unmatched nodes are moved and not copied, so these pointers stay good after the merge and show
  // the state of the very nodes that were read.
  TxmlNode* other = incoming->GetNodes(0);
  TxmlNode* item = incoming->GetNodes(1);
  target->Merge(incoming.get(), "id");
  EXPECT_FALSE(other->GetPrepared());
  EXPECT_EQ(other->GetAttrTable()->GetItem(0)->Value(), u" &lt;2 ");
  EXPECT_TRUE(item->GetPrepared());
  EXPECT_EQ(item->GetAttrTable()->GetItem(0)->Value(), u"<3");
  EXPECT_EQ(ChildNames(*target), "item other item");
}

TEST_F(Edit, AddFileMergesAFileAndIgnoresAMissingOne) {
  test::TempDir dir;
  auto root = ParseTree("<a><p/></a>");
  const std::string before = Describe(*root);
  root->AddFile(dir.Name("missing.xml"), "");
  EXPECT_EQ(Describe(*root), before);
  test::WriteBytes(dir.File("more.xml"), "<a><q/></a><b/>");
  root->AddFile(dir.Name("more.xml"), "");
  EXPECT_EQ(Describe(*root), "Root{a{p q} b}");
  // No child has an id to sort by, so the order must stay as it is.
  root->Sort(u"id", true);
  EXPECT_EQ(Describe(*root), "Root{a{p q} b}");
}

// Operations that would tie a node below itself or copy a tree into itself are refused, and the tree
// stays exactly as it was.
TEST_F(Edit, RefusedEditsLeaveTheTreeUnchanged) {
  // Each edit receives the root as an argument, so that the loop can run it on a newly parsed
  // tree.
  struct Case {
    const char* name;
    std::function<void(TxmlNode& root)> edit;
  };
  // The first match is taken at each step, so a\b and a\b\c lead into the first a and its first b.
  const auto node = [](TxmlNode& root, const char* path) { return root.GetNode(path, false); };
  const Case cases[] = {
      {"parent below itself", [&](TxmlNode& r) { node(r, "a")->SetParent(node(r, "a")); }},
      {"parent below a descendant", [&](TxmlNode& r) { node(r, "a")->SetParent(node(r, "a\\b\\c")); }},
      {"add an ancestor", [&](TxmlNode& r) { node(r, "a\\b")->Add(node(r, "a")); }},
      {"add itself", [&](TxmlNode& r) { node(r, "a")->Add(node(r, "a")); }},
      {"copy into itself", [&](TxmlNode& r) { node(r, "a")->CopyNode(node(r, "a"), true); }},
      {"copy children into itself", [&](TxmlNode& r) { node(r, "a")->CopyNode(node(r, "a"), false); }},
      {"copy into a descendant", [&](TxmlNode& r) { node(r, "a\\b")->CopyNode(node(r, "a"), true); }},
      {"assign from itself", [&](TxmlNode& r) { node(r, "a")->Assign(node(r, "a")); }},
      {"assign from an ancestor", [&](TxmlNode& r) { node(r, "a\\b\\c")->Assign(node(r, "a")); }},
      {"merge into itself", [&](TxmlNode& r) { node(r, "a")->Merge(node(r, "a"), ""); }},
      {"merge into a descendant", [&](TxmlNode& r) { node(r, "a\\b")->Merge(&r, "id"); }},
      {"add no node", [&](TxmlNode& r) { r.Add(static_cast<TxmlNode*>(nullptr)); }},
      {"copy no node", [&](TxmlNode& r) { r.CopyNode(nullptr, true); }},
      {"assign no node", [&](TxmlNode& r) { r.Assign(nullptr); }},
      {"delete past the end", [&](TxmlNode& r) { node(r, "a")->Delete(2); }},
  };
  for (const Case& c : cases) {
    // Text, an attribute, nested children and same-named siblings are all present, so that a
    // half-done edit would show in the description.
    auto root = ParseTree("<a id=\"1\">v<b><c/></b><b/></a><a/>");
    const std::string before = Describe(*root);
    try {
      c.edit(*root);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().empty()) << c.name;
    }
    EXPECT_EQ(Describe(*root), before) << c.name;
    bool sound = false;
    EXPECT_EQ(root->Check(&sound), S_OK) << c.name;
  }
}

TEST_F(Edit, RefusalsSayWhy) {
  auto root = ParseTree("<a><b/></a>");
  TxmlNode* a = root->GetNodes(0);
  // Returns a fixed text when nothing is thrown, so an edit that was wrongly accepted fails the
  // comparison instead of passing unseen.
  const auto messageOf = [](const std::function<void()>& edit) {
    try {
      edit();
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(messageOf([&] { a->SetParent(a->GetNodes(0)); }), "Cannot move a node below itself");
  EXPECT_EQ(messageOf([&] { a->GetNodes(0)->CopyNode(a, true); }), "Cannot copy a node into its own subtree");
  EXPECT_EQ(messageOf([&] { a->Assign(root.get()); }),
            "Cannot assign a node from itself or one of its ancestors");
  EXPECT_EQ(messageOf([&] { a->Merge(root.get(), ""); }), "Cannot merge a tree into one of its own nodes");
}

}  // namespace
}  // namespace td
