#include <gtest/gtest.h>

#include <functional>

#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeText.h"
#include "trialdesk/xml/XMLImpl.h"

namespace td {
namespace {

// Most tests use the small tree below: child 0 is a, with x="1" and the children b and c, and
// child 1 is d, which starts out empty. ChildNames reads through the interface and gives the order
// of the children as well as their number.
class NodeInterface : public ::testing::Test {
 protected:
  static TxmlNodePtr Read(std::string_view text) { return test::ParseTree(text); }
  static std::vector<UnicodeString> ChildNames(IXMLNode& node) {
    std::vector<UnicodeString> names;
    for (int i = 0; i < node.Count(); ++i) names.push_back(node.GetNode(i)->GetName());
    return names;
  }

  // The order of these members matters. The locale is in force before the text is parsed, the tree
  // exists before it is wrapped, and destruction runs in reverse, so the view is released before
  // its tree.
  test::FormatSettingsGuard FLocale{"en_US"};
  TxmlNodePtr FTree = Read("<a x=\"1\"><b/><c/></a><d/>");
  TComPtr<IXMLNode> FRoot = WrapNode(FTree.get());
};

// An IXMLNode implemented elsewhere: it has no INativeXMLNode.
class TForeignNode : public TComObject<IXMLNode> {
 public:
#define TD_FOREIGN(type, declaration, result)   \
  type STDMETHODCALLTYPE declaration override { \
    return result;                              \
  }
  TD_FOREIGN(UnicodeString, GetPath(), {})
  TD_FOREIGN(TComPtr<IXMLNode>, GetNode(int32_t), nullptr)
  TD_FOREIGN(UnicodeString, GetName(), u"foreign")
  TD_FOREIGN(void, SetName(const UnicodeString&), )
  TD_FOREIGN(UnicodeString, GetValues(const UnicodeString&), {})
  TD_FOREIGN(void, SetValues(const UnicodeString&, const UnicodeString&), )
  TD_FOREIGN(bool, GetValueBool(const UnicodeString&), false)
  TD_FOREIGN(void, SetValueBool(const UnicodeString&, bool), )
  TD_FOREIGN(int32_t, GetValueInt(const UnicodeString&), 0)
  TD_FOREIGN(void, SetValueInt(const UnicodeString&, int32_t), )
  TD_FOREIGN(UnicodeString, GetValue(), {})
  TD_FOREIGN(void, SetValue(const UnicodeString&), )
  TD_FOREIGN(TComPtr<IAttributeList>, GetAttr(), nullptr)
  TD_FOREIGN(TComPtr<IXMLNode>, GetParent(), nullptr)
  TD_FOREIGN(void, SetParent(IXMLNode*), )
  TD_FOREIGN(TDateTime, GetValueDate(const UnicodeString&), 0)
  TD_FOREIGN(void, SetValueDate(const UnicodeString&, TDateTime), )
  TD_FOREIGN(bool, ValueExists(const UnicodeString&), false)
  TD_FOREIGN(int32_t, Count(), 0)
  TD_FOREIGN(void, Clear(), )
  TD_FOREIGN(TComPtr<IXMLNode>, Insert(int32_t), nullptr)
  TD_FOREIGN(void, Delete(int32_t), )
  TD_FOREIGN(void, Delete(const UnicodeString&), )
  TD_FOREIGN(void, Remove(), )
  TD_FOREIGN(void, Swap(IXMLNode*), )
  TD_FOREIGN(TComPtr<IXMLNode>, FindNode(const UnicodeString&, bool), nullptr)
  TD_FOREIGN(TComPtr<IXMLNode>,
             FindNodeByAttr(const UnicodeString&, const UnicodeString&, const UnicodeString&, bool), nullptr)
  TD_FOREIGN(TComPtr<IXMLNode>,
             FindNodeByAttrRecursive(const UnicodeString&, const UnicodeString&, const UnicodeString&),
             nullptr)
  TD_FOREIGN(int64_t, GetEnumValue(const UnicodeString&, const UnicodeString&, int64_t), 0)
  TD_FOREIGN(void, SetEnumValue(const UnicodeString&, const UnicodeString&, int64_t), )
  TD_FOREIGN(uint32_t, GetOrdValue(const UnicodeString&, const UnicodeString&, uint32_t), 0)
  TD_FOREIGN(void, SetOrdValue(const UnicodeString&, const UnicodeString&, uint32_t), )
  TD_FOREIGN(TComPtr<IXMLNode>, Add(), nullptr)
  TD_FOREIGN(TComPtr<IXMLNode>, Add(const UnicodeString&), nullptr)
  TD_FOREIGN(void, CopyNode(IXMLNode*, bool), )
  TD_FOREIGN(void, AddFile(const UnicodeString&, const UnicodeString&), )
  TD_FOREIGN(void, SaveToFile(const UnicodeString&), )
  TD_FOREIGN(void, LoadFromFile(const UnicodeString&), )
  TD_FOREIGN(bool, IsName(const UnicodeString&), false)
  TD_FOREIGN(TComPtr<INodeList>, List(const UnicodeString&), nullptr)
  TD_FOREIGN(void, Assign(IXMLNode*), )
  TD_FOREIGN(void, Sort(const UnicodeString&, bool), )
#undef TD_FOREIGN

 private:
  // Private, so an object cannot be put on the stack or deleted directly; its life ends through
  // the reference count.
  ~TForeignNode() override = default;
};

TEST_F(NodeInterface, BooleanTextRule) {
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  // Only "1" and the word true in any letter case count as true. Nothing is trimmed, so " true"
  // and "1 " are false, and so are other numbers such as 2 and -1.
  const std::pair<std::u16string, bool> cases[] = {
      {u"1", true},   {u"true", true}, {u"True", true},   {u"TRUE", true}, {u"tRuE", true},
      {u"", false},   {u"0", false},   {u"false", false}, {u"yes", false}, {u" true", false},
      {u"1 ", false}, {u"2", false},   {u"-1", false},    {u"on", false},
  };
  for (const auto& [text, expected] : cases) {
    a->SetValues(u"flag", text);
    EXPECT_EQ(a->GetValueBool(u"flag"), expected) << ToUtf8(text);
  }
  EXPECT_FALSE(a->GetValueBool(u"absent"));
  // Written as the words True and False, both of which the reading rule above takes back
  // correctly.
  a->SetValueBool(u"on", true);
  a->SetValueBool(u"off", false);
  EXPECT_EQ(a->GetValues(u"on"), u"True");
  EXPECT_EQ(a->GetValues(u"off"), u"False");
  EXPECT_TRUE(a->GetValueBool(u"on"));
  EXPECT_FALSE(a->GetValueBool(u"off"));
}

TEST_F(NodeInterface, IntegerTextRule) {
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  EXPECT_EQ(a->GetValueInt(u"absent"), 0);
  // The whole text has to be a number: the leading 12 is not used and the result is 0, the same as
  // for an absent attribute.
  a->SetValues(u"n", u"12abc");
  EXPECT_EQ(a->GetValueInt(u"n"), 0);
  a->SetValues(u"n", u"-5");
  EXPECT_EQ(a->GetValueInt(u"n"), -5);
  // A dollar sign marks hexadecimal, so $10 is 16.
  a->SetValues(u"n", u"$10");
  EXPECT_EQ(a->GetValueInt(u"n"), 16);
  a->SetValues(u"n", u"$FFFFFFFF");  // beyond the signed range: no wrap to -1
  EXPECT_EQ(a->GetValueInt(u"n"), 0);
  a->SetValueInt(u"n", -42);
  EXPECT_EQ(a->GetValues(u"n"), u"-42");
}

TEST_F(NodeInterface, FindNodeWalksAndCreatesPaths) {
  TComPtr<IXMLNode> d = FRoot->GetNode(1);
  // Without the create flag, a miss returns null and adds nothing, not even the first part of the
  // path.
  EXPECT_FALSE(d->FindNode(u"p\\q", false));
  EXPECT_EQ(d->Count(), 0);
  // Both missing steps are created, and the returned view stands for the last one.
  TComPtr<IXMLNode> q = d->FindNode(u"p\\q", true);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->GetName(), u"q");
  EXPECT_EQ(q->GetParent()->GetName(), u"p");
  // The search ignores case, but the path is built from the names as they are stored.
  EXPECT_EQ(d->FindNode(u"P\\Q", false)->GetPath(), u"Root\\d\\p\\q");
}

TEST_F(NodeInterface, FindNodeByAttrCreatesOnAMissOnlyForAPlainName) {
  TComPtr<IXMLNode> d = FRoot->GetNode(1);
  // On a miss with a plain name, the new child gets both the name and the attribute, so that the
  // same call finds it the next time.
  TComPtr<IXMLNode> item = d->FindNodeByAttr(u"item", u"id", u"7", true);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetName(), u"item");
  EXPECT_EQ(item->GetValues(u"id"), u"7");
  // Two calls return two different views, so the nodes behind them are compared.
  EXPECT_EQ(TxmlNodeOf(d->FindNodeByAttr(u"item", u"id", u"7", true).Get()), TxmlNodeOf(item.Get()));
  EXPECT_EQ(d->Count(), 1);

  EXPECT_FALSE(d->FindNodeByAttr(u"list\\item", u"id", u"7", false));
  try {
    // A name with a backslash can be searched for but not created. The call raises before it
    // touches the tree, which the unchanged count below confirms.
    d->FindNodeByAttr(u"list\\item", u"id", u"7", true);
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "not implemented");
  }
  EXPECT_EQ(d->Count(), 1);

  // The value keeps its full UTF-16 text in the new node.
  TComPtr<IXMLNode> wide = d->FindNodeByAttr(u"w", u"v", u"\u0416", true);
  EXPECT_EQ(wide->GetValues(u"v"), u"\u0416");
}

TEST_F(NodeInterface, FindNodeByAttrFindsWhatItCreatedForAnyText) {
  for (const char* locale : {"en_US", "en_US.UTF-8", "ru_RU"}) {
    test::FormatSettingsGuard guard(locale);
    for (const std::u16string_view value : {u"\u0416", u"\u6587\u4ef6", u"\U0001F600", u"\u00e9&"}) {
      // A fresh tree for each value makes the count meaningful: 1 after two calls shows that the
      // second call found the node instead of adding another.
      TxmlNodePtr tree = Read("<d/>");
      TComPtr<IXMLNode> d = WrapNode(tree->GetNodes(0));
      TComPtr<IXMLNode> made = d->FindNodeByAttr(u"item", u"id", UnicodeString(value), true);
      TComPtr<IXMLNode> again = d->FindNodeByAttr(u"item", u"id", UnicodeString(value), true);
      EXPECT_EQ(TxmlNodeOf(again.Get()), TxmlNodeOf(made.Get())) << locale << " " << ToUtf8(value);
      EXPECT_EQ(d->Count(), 1) << locale << " " << ToUtf8(value);
    }
  }
}

TEST_F(NodeInterface, ChildAccessAndIdentity) {
  // The position just past the last child gives null, whereas a negative one raises an error.
  EXPECT_FALSE(FRoot->GetNode(FRoot->Count()));
  EXPECT_THROW(FRoot->GetNode(-1), EListError);
  EXPECT_FALSE(FRoot->GetParent());
  TComPtr<IXMLNode> b = FRoot->GetNode(0)->GetNode(0);
  TComPtr<IXMLNode> first = b->GetParent();
  TComPtr<IXMLNode> second = b->GetParent();
  EXPECT_NE(first.Get(), second.Get());  // views are never shared
  EXPECT_EQ(TxmlNodeOf(first.Get()), TxmlNodeOf(second.Get()));
  EXPECT_EQ(TxmlNodeOf(first.Get()), FTree->GetNodes(0));
  // Null passes through as null and is not refused like a foreign node.
  EXPECT_EQ(TxmlNodeOf(nullptr), nullptr);
}

TEST_F(NodeInterface, AttributeListIsMadeOncePerView) {
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  // The view keeps the list it made and hands out the same object again. Another view of the same
  // node makes its own.
  TComPtr<IAttributeList> list = a->GetAttr();
  EXPECT_EQ(a->GetAttr().Get(), list.Get());
  TComPtr<IXMLNode> other = FRoot->GetNode(0);
  EXPECT_NE(other->GetAttr().Get(), list.Get());
  // Both lists work on the same node, so a value set through one view is seen at once through the
  // list of the other.
  other->SetValues(u"y", u"2");
  EXPECT_EQ(list->GetValue(u"y"), u"2");
  EXPECT_EQ(a->GetValues(u"X"), u"1");
}

TEST_F(NodeInterface, SwapExchangesSiblingsOnly) {
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  TComPtr<IXMLNode> b = a->GetNode(0);
  TComPtr<IXMLNode> c = a->GetNode(1);
  // Swapping a node with itself is accepted and changes nothing.
  b->Swap(b.Get());
  EXPECT_EQ(ChildNames(*a), (std::vector<UnicodeString>{u"b", u"c"}));
  b->Swap(c.Get());
  EXPECT_EQ(ChildNames(*a), (std::vector<UnicodeString>{u"c", u"b"}));
  TComPtr<IXMLNode> d = FRoot->GetNode(1);
  // b is a child of a and d a child of the root, so they share no child list in which they could
  // change places. Null is refused with the same error, and neither refusal may leave a trace in
  // the two lists checked below.
  EXPECT_THROW(b->Swap(d.Get()), EListError);
  EXPECT_THROW(b->Swap(nullptr), EListError);
  EXPECT_EQ(ChildNames(*a), (std::vector<UnicodeString>{u"c", u"b"}));
  EXPECT_EQ(ChildNames(*FRoot), (std::vector<UnicodeString>{u"a", u"d"}));
}

TEST_F(NodeInterface, TextsAreNarrowedThroughTheCodePage) {
  TComPtr<IXMLNode> d = FRoot->GetNode(1);
  // Under en_US names are held in the Western code page. The Cyrillic letter has no place there
  // and turns into a question mark, while e with acute fits as byte E9.
  d->SetName(u"n\u0416\u00e9");
  EXPECT_EQ(d->GetName(), u"n?\u00e9");
  EXPECT_EQ(FTree->GetNodes(1)->GetName(), "n?\xe9");
}

TEST_F(NodeInterface, ValueIsPreparedOnFirstRead) {
  TComPtr<IXMLNode> fresh = FRoot->Add(u"fresh");
  // Text set before the first read is treated like parsed text: the read trims it and decodes the
  // entity. After that the node counts as prepared, so the same text set again comes back exactly
  // as given.
  fresh->SetValue(u"  x &amp; y ");
  EXPECT_EQ(fresh->GetValue(), u"x & y");
  fresh->SetValue(u"  x &amp; y ");
  EXPECT_EQ(fresh->GetValue(), u"  x &amp; y ");
}

TEST_F(NodeInterface, ForeignAndNullNodeArgumentsAreRefusedBeforeAnythingChanges) {
  // It implements IXMLNode but offers no INativeXMLNode, so there is no tree node to be had from
  // it and the cast must fail.
  TComPtr<IXMLNode> foreign = MakeComObject<TForeignNode>();
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  EXPECT_THROW(a->SetParent(foreign.Get()), EIntfCastError);
  EXPECT_THROW(a->CopyNode(foreign.Get(), true), EIntfCastError);
  EXPECT_THROW(a->Assign(foreign.Get()), EIntfCastError);
  EXPECT_THROW(a->Swap(foreign.Get()), EIntfCastError);
  EXPECT_THROW(TxmlNodeOf(foreign.Get()), EIntfCastError);
  TComPtr<INativeXMLNode> native = a.As<INativeXMLNode>();
  EXPECT_THROW(native->Set_TXMLNode(foreign.Get()), EIntfCastError);
  // Null arguments are gathered as lambdas so that one expectation covers them. They capture by
  // reference, which works because they run within this test.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { a->SetParent(nullptr); }, [&] { a->CopyNode(nullptr, true); }, [&] { a->Assign(nullptr); },
           [&] { native->Set_TXMLNode(nullptr); }}) {
    EXPECT_THROW(call(), Exception);
  }
  // The refusals must come before any change, so the children and the node behind the view are
  // compared with the starting state.
  EXPECT_EQ(ChildNames(*FRoot), (std::vector<UnicodeString>{u"a", u"d"}));
  EXPECT_EQ(ChildNames(*a), (std::vector<UnicodeString>{u"b", u"c"}));
  EXPECT_EQ(native->Get_TXMLNode(), FTree->GetNodes(0));
}

TEST_F(NodeInterface, QueryInterfaceAnswersExactlyItsIdentifiers) {
  EXPECT_TRUE(FRoot.As<INativeXMLNode>());
  EXPECT_TRUE(FRoot.As<IInterface>());
  // As gives an empty pointer for an interface the object does not have. A node view does not
  // answer for its attribute list or for node lists, although it can return such objects.
  EXPECT_FALSE(FRoot.As<IAttributeList>());
  EXPECT_FALSE(FRoot.As<INodeList>());
  EXPECT_TRUE(FRoot->GetAttr().As<IAttributeList>());
  EXPECT_FALSE(FRoot->GetAttr().As<IXMLNode>());
  TComPtr<INodeList> list = FRoot->List(u"a");
  EXPECT_TRUE(list.As<INodeList>());
  EXPECT_FALSE(list.As<IXMLNode>());
  TComPtr<IEnumeratorOfXMLNode> enumerator = list->GetGenericEnumerator();
  EXPECT_TRUE(enumerator.As<IInterface>());
  EXPECT_FALSE(enumerator.As<INodeList>());
}

TEST_F(NodeInterface, ReferenceCountsAndViewsOutlivingTheirTree) {
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  // The local pointer holds the one reference to this view, so AddRef returns 2 and Release goes
  // back to 1.
  EXPECT_EQ(a->AddRef(), 2u);
  EXPECT_EQ(a->Release(), 1u);
  TComPtr<IAttributeList> list = a->GetAttr();
  EXPECT_EQ(list->AddRef(), 3u);  // the caller, the view's cache and this call
  EXPECT_EQ(list->Release(), 2u);
  TComPtr<INodeList> children = FRoot->List(u"a");
  EXPECT_EQ(children->Count(), 1);
  // The tree goes first; the views are then only released, which touches no node.
  FRoot = nullptr;
  FTree.reset();
  a = nullptr;
  list = nullptr;
  children = nullptr;
}

TEST_F(NodeInterface, RemoveFreesTheNodeAndLeavesTheViewToBeReleased) {
  TComPtr<IXMLNode> b = FRoot->GetNode(0)->GetNode(0);
  b->Remove();
  // Only b has gone; its sibling c remains under a.
  EXPECT_EQ(FTree->GetNodes(0)->Count(), 1);
  EXPECT_THROW(b->GetName(), Exception);  // a clear error instead of reaching freed memory
  // Nor does the removed view pass for a node argument.
  TComPtr<IXMLNode> d = FRoot->GetNode(1);
  EXPECT_THROW(d->SetParent(b.Get()), Exception);
  EXPECT_THROW(d->CopyNode(b.Get(), true), Exception);
  // The refused calls left d where it was and copied nothing into it.
  EXPECT_EQ(FTree->GetNodes(1)->GetParent(), FTree.get());
  EXPECT_EQ(FTree->GetNodes(1)->Count(), 0);
}

TEST_F(NodeInterface, RemovingTheTopNodeIsRefusedSinceItsOwnerFreesIt) {
  // The top node belongs to FTree, so removing it through a view would free it a second time
  // later. After the refusal its children are still there.
  EXPECT_THROW(FRoot->Remove(), Exception);
  EXPECT_EQ(FRoot->Count(), 2);
}

TEST_F(NodeInterface, EditingAndFilesForwardToTheTree) {
  TComPtr<IXMLNode> d = FRoot->GetNode(1);
  d->Add(u"x");
  d->Add();
  d->Insert(0)->SetName(u"first");
  EXPECT_THROW(d->Insert(9), EListError);
  EXPECT_EQ(ChildNames(*d), (std::vector<UnicodeString>{u"first", u"x", u""}));
  d->Delete(u"X");
  d->Delete(1);
  EXPECT_EQ(ChildNames(*d), (std::vector<UnicodeString>{u"first"}));
  EXPECT_TRUE(d->IsName(u"D"));

  test::TempDir dir;
  FRoot->SaveToFile(dir.Name("tree.xml"));
  auto other = TxmlNode::NewRoot();
  TComPtr<IXMLNode> otherView = WrapNode(other.get());
  otherView->LoadFromFile(dir.Name("tree.xml"));
  // The library comment line is read back as a comment child.
  EXPECT_EQ(ChildNames(*otherView), (std::vector<UnicodeString>{u"", u"a", u"d"}));
  otherView->LoadFromFile(dir.Name("missing.xml"));
  EXPECT_EQ(otherView->Count(), 3);
}

// Adds nothing to the fixture; it groups the attribute list tests under a name of their own.
class AttributeList : public NodeInterface {};

TEST_F(AttributeList, NodeWithoutAttributes) {
  // The view is a temporary that is released after this statement, so the list has to work without
  // it.
  TComPtr<IAttributeList> list = FRoot->GetNode(1)->GetAttr();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(list->GetText(), u"");
  // Clearing a node that has no attribute table must not create one just to empty it.
  list->Clear();
  EXPECT_EQ(FTree->GetNodes(1)->GetAttrTable(), nullptr);
  EXPECT_THROW(list->GetItem(0), EListError);
  EXPECT_THROW(list->GetName(0), EListError);
}

TEST_F(AttributeList, SetTextSetsNamedAttributesLineByLine) {
  TComPtr<IXMLNode> a = FRoot->GetNode(0);
  TComPtr<IAttributeList> list = a->GetAttr();
  list->SetValue(u"c", u"keep");
  // The text is applied line by line, and c, which is not mentioned, stays. The lines are X=5,
  // b=2, d=1=2 and an empty one. Only the first equals sign separates name from value, so d
  // becomes 1=2. The table ends up as x, c, b, d and the empty name.
  list->SetText(u"X=5\r\nb=2\nd=1=2\r\r\n");
  EXPECT_EQ(a->GetValues(u"x"), u"5");
  EXPECT_EQ(list->GetName(0), u"x");  // an existing attribute keeps its name
  EXPECT_EQ(a->GetValues(u"b"), u"2");
  EXPECT_EQ(a->GetValues(u"c"), u"keep");
  EXPECT_EQ(a->GetValues(u"d"), u"1=2");
  // The empty line between "\r" and "\r\n" set the attribute with the empty name; nothing after it.
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(list->GetItem(4), u"=");
  // The length of 7 carries the zero character and the rest into the string. Reading stops at the
  // zero, so e is set and f is not.
  list->SetText(std::u16string(u"e=1\0f=2", 7));
  EXPECT_TRUE(a->ValueExists(u"e"));
  EXPECT_FALSE(a->ValueExists(u"f"));
}

TEST_F(AttributeList, TextItemsAndClear) {
  TxmlNodePtr tree = Read("<n k=\" &lt;v \"/>");
  TComPtr<IXMLNode> n = WrapNode(tree->GetNodes(0));
  TComPtr<IAttributeList> list = n->GetAttr();
  EXPECT_EQ(list->GetItem(0), u"k= &lt;v ");  // read straight from the table, unprepared
  // Reading a value prepares the node, so the same item appears trimmed and decoded from here on.
  EXPECT_EQ(list->GetValue(u"k"), u"<v");
  EXPECT_EQ(list->GetItem(0), u"k=<v");
  list->SetValue(u"b", u"x<y");
  // GetText writes the markup form: values are quoted and encoded again, so the decoded < comes
  // out as &lt;.
  EXPECT_EQ(list->GetText(), u"k=\"&lt;v\" b=\"x&lt;y\"");
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->GetValue(u"k"), u"");
}

// Uses a tree of its own in which three children match item in different letter cases and one does
// not. FParent is the view of p and is declared after the tree it needs.
class NodeList : public NodeInterface {
 protected:
  TxmlNodePtr FList = Read("<p><item/><other/><ITEM/><Item/></p>");
  TComPtr<IXMLNode> FParent = WrapNode(FList->GetNodes(0));
};

TEST_F(NodeList, SnapshotAndEnumerationSeeTheSameChildren) {
  TComPtr<INodeList> list = FParent->List(u"item");
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetNode(0)->GetName(), u"item");
  EXPECT_EQ(list->GetNode(1)->GetName(), u"ITEM");
  EXPECT_EQ(list->GetNode(2)->GetName(), u"Item");
  // Unlike GetNode of a node view, the list raises an error for the position just past its end.
  EXPECT_THROW(list->GetNode(3), EListError);
  TComPtr<IEnumeratorOfXMLNode> enumerator = list->GetGenericEnumerator();
  std::vector<UnicodeString> seen;
  while (enumerator->MoveNext()) seen.push_back(enumerator->GetGenericCurrent()->GetName());
  EXPECT_EQ(seen, (std::vector<UnicodeString>{u"item", u"ITEM", u"Item"}));
  EXPECT_EQ(enumerator->GetGenericCurrent()->GetName(), u"Item");  // exhausted: still the last one
  // Reset goes back to before the first element, where there is no current node until MoveNext is
  // called.
  enumerator->Reset();
  EXPECT_FALSE(enumerator->GetGenericCurrent());
  ASSERT_TRUE(enumerator->MoveNext());
  EXPECT_EQ(enumerator->GetGenericCurrent()->GetName(), u"item");
}

TEST_F(NodeList, CountIsASnapshotWhileIsEmptyAndEnumerationAreLive) {
  // The list is taken while no child has this name, so its count is fixed at 0 even after one is
  // added. IsEmpty and a newly made enumerator look at the children again and do see it.
  TComPtr<INodeList> list = FParent->List(u"new");
  EXPECT_EQ(list->Count(), 0);
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_FALSE(list->GetGenericEnumerator()->MoveNext());
  FParent->Add(u"new");
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->IsEmpty());
  TComPtr<IEnumerator> plain = list->GetEnumerator();
  EXPECT_TRUE(plain->MoveNext());
  // No child of p has an empty name, so this shows that an empty name does not filter by name.
  EXPECT_FALSE(FParent->List(u"")->IsEmpty());
}

TEST_F(NodeList, ThePlainEnumeratorFormOfGetCurrentIsAWrongCall) {
  TComPtr<IEnumerator> enumerator = FParent->List(u"item")->GetEnumerator();
  ASSERT_TRUE(enumerator->MoveNext());
  try {
    // The plain IEnumerator form has no usable result here and raises an error; callers have to
    // use GetGenericCurrent. The error does not disturb the position.
    enumerator->GetCurrent();
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Wrong method call");
  }
  EXPECT_TRUE(enumerator->MoveNext());  // still usable
}

// ---- Binary layout: calls through raw slot positions, as a C caller sees the vtables ----

template <typename Fn, typename Interface>
Fn Slot(Interface* object, size_t index) {
  // The first word of the object points to its vtable, whose entries are function addresses. The
  // entry is called as a plain function with the object as first argument and references passed as
  // pointers, so the type given by the caller must match the method exactly. Adding or moving a
  // method in an interface shifts the later slots and breaks the tests below.
  void** vtable = *reinterpret_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[index]);
}

TEST_F(NodeInterface, SlotPositionsOfIXMLNode) {
  // Detach hands over the reference without releasing it, so the test owns it and gives it back
  // through slot 2 at the end, where the count must be 0.
  IXMLNode* a = FRoot->GetNode(0).Detach();
  const UnicodeString name = u"n";
  EXPECT_EQ((Slot<ULONG (*)(IXMLNode*)>(a, 1))(a), 2u);                                  // AddRef
  EXPECT_EQ((Slot<ULONG (*)(IXMLNode*)>(a, 2))(a), 1u);                                  // Release
  (Slot<void (*)(IXMLNode*, const UnicodeString*, int32_t)>(a, 12))(a, &name, 31);       // SetValueInt
  // Reads back the 31 that slot 12 has just stored, which proves both positions at once.
  EXPECT_EQ((Slot<int32_t (*)(IXMLNode*, const UnicodeString*)>(a, 11))(a, &name), 31);  // GetValueInt
  EXPECT_EQ((Slot<int32_t (*)(IXMLNode*)>(a, 21))(a), 2);                                // Count
  const UnicodeString aName = u"A";
  EXPECT_TRUE((Slot<bool (*)(IXMLNode*, const UnicodeString*)>(a, 41))(a, &aName));  // IsName
  (Slot<void (*)(IXMLNode*)>(a, 22))(a);                                             // Clear
  // Checked in the tree itself, so that the effect of slot 22 does not rest on another slot.
  EXPECT_EQ(FTree->GetNodes(0)->Count(), 0);
  EXPECT_EQ((Slot<ULONG (*)(IXMLNode*)>(a, 2))(a), 0u);
}

TEST_F(NodeInterface, SlotPositionsOfIAttributeList) {
  // The node view that cached this list is a temporary. Its reference goes with it, which leaves
  // the one held here and lets the last Release reach 0.
  IAttributeList* list = FRoot->GetNode(0)->GetAttr().Detach();
  const UnicodeString name = u"k";
  const UnicodeString value = u"v";
  (Slot<void (*)(IAttributeList*, const UnicodeString*, const UnicodeString*)>(list, 6))(list, &name, &value);
  // The x from the parsed text and the k just set through slot 6.
  EXPECT_EQ((Slot<int32_t (*)(IAttributeList*)>(list, 9))(list), 2);  // Count
  EXPECT_FALSE((Slot<bool (*)(IAttributeList*)>(list, 10))(list));    // IsEmpty
  (Slot<void (*)(IAttributeList*)>(list, 11))(list);                  // Clear
  EXPECT_TRUE((Slot<bool (*)(IAttributeList*)>(list, 10))(list));
  EXPECT_EQ((Slot<ULONG (*)(IAttributeList*)>(list, 2))(list), 0u);
}

TEST_F(NodeList, SlotPositionsOfINodeListAndItsEnumerator) {
  INodeList* list = FParent->List(u"item").Detach();
  EXPECT_EQ((Slot<int32_t (*)(INodeList*)>(list, 6))(list), 3);  // Count
  EXPECT_FALSE((Slot<bool (*)(INodeList*)>(list, 7))(list));     // IsEmpty
  IEnumeratorOfXMLNode* enumerator = list->GetGenericEnumerator().Detach();
  // The three matching children give three successes before the end. Slot 5 then puts the
  // enumerator back to the start, so the next step succeeds again.
  const auto moveNext = Slot<bool (*)(IEnumeratorOfXMLNode*)>(enumerator, 4);
  EXPECT_TRUE(moveNext(enumerator));
  EXPECT_TRUE(moveNext(enumerator));
  EXPECT_TRUE(moveNext(enumerator));
  EXPECT_FALSE(moveNext(enumerator));
  (Slot<void (*)(IEnumeratorOfXMLNode*)>(enumerator, 5))(enumerator);  // Reset
  EXPECT_TRUE(moveNext(enumerator));
  EXPECT_THROW((Slot<void* (*)(IEnumeratorOfXMLNode*)>(enumerator, 3))(enumerator), Exception);  // GetCurrent
  // The enumerator goes first. If it left a reference to the list behind, the Release on the next
  // line would not reach 0.
  EXPECT_EQ((Slot<ULONG (*)(IEnumeratorOfXMLNode*)>(enumerator, 2))(enumerator), 0u);
  EXPECT_EQ((Slot<ULONG (*)(INodeList*)>(list, 2))(list), 0u);
}

}  // namespace
}  // namespace td
