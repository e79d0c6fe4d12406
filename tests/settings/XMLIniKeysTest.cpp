// Keys of the settings store: paths, opening, finding, moving, sections, bookmarks and who frees the
// document.
#include <gtest/gtest.h>

#include <functional>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"

namespace td::test {
namespace {

class KeysTest : public ::testing::Test {
 protected:
  // A store on a tree owned by the test: Root with keys A(id=1) { B }, X, A(id=2).
  KeysTest() {
    TxmlNode* a = root->Add();
    a->SetName("A");
    a->SetValues("id", u"1");
    a->Add()->SetName("B");
    root->Add()->SetName("X");
    TxmlNode* secondA = root->Add();
    secondA->SetName("A");
    secondA->SetValues("id", u"2");
  }

  FormatSettingsGuard locale{"en_US"};
  TxmlNodePtr root = TxmlNode::NewRoot();
  Ini ini = OnNode(root.get());
};

TEST_F(KeysTest, PathsStartAtTheRootUnlessTheyBeginWithABackslash) {
  struct Case {
    std::u16string_view before;  // opened first (empty: nothing)
    std::u16string_view path;
    std::string reached;
  };
  const Case cases[] = {
      {u"", u"A\\B", "A\\B"}, {u"", u"A\\\\B", "A\\B"}, {u"", u"\\A\\B\\", "A\\B"},
      {u"A", u"X", "X"},      {u"A", u"\\C", "A\\C"},   {u"A\\B", u"\\", "A\\B"},
      {u"A", u"", ""},        {u"A", u"\\\\", "A"},     {u"A\\B", u"X\\Y", "X\\Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.before) + " then " + Utf8(c.path));
    ASSERT_TRUE(ini.Open(u""));
    if (!c.before.empty()) {
      ASSERT_TRUE(ini.Open(c.before));
    }
    EXPECT_TRUE(ini.Open(c.path));
    EXPECT_EQ(c.reached, ini.CurrentPath());
  }
}

TEST_F(KeysTest, TheRootIsNoOpenKey) {
  EXPECT_TRUE(ini.Open(u""));
  EXPECT_EQ("", ini.CurrentPath());
  TBStr value;
  EXPECT_EQ(E_UNEXPECTED, ini->ReadString(B(u"id"), B(u""), value.Put()));
  EXPECT_EQ(E_UNEXPECTED, ini.Write(u"id", u"1"));
  EXPECT_EQ(E_UNEXPECTED, ini->SectionClear());
  EXPECT_EQ(E_UNEXPECTED, ini->SectionDelete());
  EXPECT_EQ(E_UNEXPECTED, ini->WriteOrdValues(B(u"c"), B(u"a;b"), 1));
  EXPECT_EQ(E_UNEXPECTED, ini->WritePoint(B(u"p"), TPoint{1, 2}));
  EXPECT_EQ(3, root->Count());
}

TEST_F(KeysTest, IndexPicksTheMatchAfterItAndCreateAppends) {
  EXPECT_TRUE(ini.Open(u"A", false, 0));
  EXPECT_EQ(u"2", ini.Read(u"id"));
  EXPECT_TRUE(ini.Open(u"a", false, -1));  // names match regardless of case
  EXPECT_EQ(u"1", ini.Read(u"id"));
  EXPECT_TRUE(ini.Open(u"A", true, 2));
  EXPECT_EQ(u"", ini.Read(u"id"));
  ASSERT_EQ(4, root->Count());
  EXPECT_EQ("A", root->GetNodes(3)->GetName());

  bool opened = false;  // an index below -1 is a list-index error, and nothing is created
  EXPECT_EQ(E_UNEXPECTED, ini->OpenKey(B(u"A"), true, -2, &opened));
  EXPECT_EQ(4, root->Count());
}

TEST_F(KeysTest, AMissingKeyLeavesNoKeyCurrent) {
  ASSERT_TRUE(ini.Open(u"A"));
  EXPECT_FALSE(ini.Open(u"A\\Missing\\C", false));
  EXPECT_EQ("(none)", ini.CurrentPath());
  EXPECT_EQ(E_UNEXPECTED, ini.Write(u"v", u"1"));
  // A relative path needs a current key.
  bool result = true;
  EXPECT_EQ(E_UNEXPECTED, ini->OpenKey(B(u"\\B"), true, -1, &result));
  EXPECT_EQ(E_UNEXPECTED, ini->FindKey(B(u"\\B"), &result));
  EXPECT_EQ(E_UNEXPECTED, ini->OpenKey(B(u"\\B"), B(u"id=1"), true, &result));
  EXPECT_EQ(3, root->Count());
}

TEST_F(KeysTest, FindKeyStopsAtTheDeepestKeyFound) {
  EXPECT_FALSE(ini.Find(u"A\\B\\C"));
  EXPECT_EQ("A\\B", ini.CurrentPath());
  EXPECT_FALSE(ini.Find(u"Missing"));
  EXPECT_EQ("", ini.CurrentPath());
  EXPECT_TRUE(ini.Find(u"x"));
  EXPECT_EQ("X", ini.CurrentPath());
  EXPECT_EQ(3, root->Count());
}

TEST_F(KeysTest, AttributeFormFindsOrCreatesTheKeyWithItsAttribute) {
  bool opened = false;
  ASSERT_EQ(S_OK, ini->OpenKey(B(u"A"), B(u"id=2"), false, &opened));
  EXPECT_TRUE(opened);
  EXPECT_EQ(u"2", ini.Read(u"id"));

  ASSERT_EQ(S_OK, ini->OpenKey(B(u"A"), B(u"id=3"), false, &opened));
  EXPECT_FALSE(opened);
  EXPECT_EQ("(none)", ini.CurrentPath());

  ASSERT_EQ(S_OK, ini->OpenKey(B(u"N\\A"), B(u"id==3"), true, &opened));
  EXPECT_TRUE(opened);
  EXPECT_EQ("N\\A", ini.CurrentPath());
  EXPECT_EQ(u"3", ini.Read(u"id"));
}

TEST_F(KeysTest, AttributeFormFindsTheKeyItCreatedForAnyText) {
  for (const char* localeName : {"en_US", "en_US.UTF-8", "ru_RU"}) {
    FormatSettingsGuard guard(localeName);
    for (const std::u16string_view value : {u"\u0416", u"\u6587\u4ef6", u"\U0001F600", u"\u00e9"}) {
      const UnicodeString attr = u"id=" + UnicodeString(value);
      for (int round = 0; round < 2; ++round) {
        bool opened = false;
        ASSERT_EQ(S_OK, ini->OpenKey(B(u"L\\item"), B(attr), true, &opened));
        EXPECT_TRUE(opened);
        EXPECT_EQ(value, ini.Read(u"id"));
      }
      ASSERT_TRUE(root->Find("L"));
      EXPECT_EQ(1, root->Find("L")->Count()) << localeName << " " << Utf8(value);
      ASSERT_TRUE(ini.Open(u"L", false));
      ASSERT_EQ(S_OK, ini->SectionDelete());
    }
  }
}

TEST_F(KeysTest, AttributeFormCreatesARelativeKeyBelowTheKeyCurrentAtTheStart) {
  ASSERT_TRUE(ini.Open(u"X"));
  bool opened = false;
  ASSERT_EQ(S_OK, ini->OpenKey(B(u"\\P\\Q"), B(u"id=7"), true, &opened));
  EXPECT_TRUE(opened);
  EXPECT_EQ("X\\P\\Q", ini.CurrentPath());
  EXPECT_EQ(u"7", ini.Read(u"id"));
}

TEST_F(KeysTest, MoveKeySwapsPlacesAndNames) {
  TxmlNode* a = root->GetNodes(0);
  TxmlNode* x = root->GetNodes(1);
  x->Add()->SetName("Gone");
  TComPtr<IXMLNode> moved;
  ASSERT_EQ(S_OK, ini->MoveKey(B(u"A"), B(u"X"), moved.Put()));
  EXPECT_EQ(x, TxmlNodeOf(moved.Get()));
  EXPECT_EQ("X", a->GetName());  // A's element, with its values and children, now named X
  EXPECT_EQ(u"1", a->GetValues("id"));
  EXPECT_EQ(1, a->Count());
  EXPECT_EQ("A", x->GetName());  // X's element emptied and named A, still in X's place
  EXPECT_EQ(0, x->Count());
  EXPECT_EQ(x, root->GetNodes(1));
  EXPECT_EQ("A", ini.CurrentPath());
}

TEST_F(KeysTest, MoveKeyToAnotherParentAppendsTheEmptiedKeyToTheSourcesParent) {
  TComPtr<IXMLNode> moved;
  ASSERT_EQ(S_OK, ini->MoveKey(B(u"X"), B(u"A\\B"), moved.Put()));
  TxmlNode* b = TxmlNodeOf(moved.Get());
  EXPECT_EQ(root.get(), b->GetParent());
  EXPECT_EQ(b, root->GetNodes(3));
  EXPECT_EQ("X", b->GetName());
  EXPECT_EQ("B", root->GetNodes(1)->GetName());
  EXPECT_EQ(0, root->GetNodes(0)->Count());
}

TEST_F(KeysTest, MoveKeyWithTheSameKeyTwiceEmptiesIt) {
  TComPtr<IXMLNode> moved;
  ASSERT_EQ(S_OK, ini->MoveKey(B(u"A"), B(u"A"), moved.Put()));
  EXPECT_EQ(0, root->GetNodes(0)->Count());
  EXPECT_EQ(nullptr, root->GetNodes(0)->GetAttrTable()->GetAttr("id"));
}

TEST_F(KeysTest, MoveKeyIntoItsOwnDestinationFailsAndChangesNothing) {
  ASSERT_TRUE(ini.Open(u"X"));
  const std::string before = Snapshot(*root);
  const std::u16string_view cases[][2] = {
      {u"A\\B", u"A"},            // existing source inside the destination
      {u"A\\New\\Deeper", u"A"},  // source made inside the destination on the way
      {u"Q\\R", u"Q"},            // both made on the way
      {u"A", u""},                // the root as destination
      {u"", u"X"},                // the root as source
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c[0]) + " -> " + Utf8(c[1]));
    TComPtr<IXMLNode> moved;
    EXPECT_EQ(E_UNEXPECTED, ini->MoveKey(B(c[0]), B(c[1]), moved.Put()));
    EXPECT_EQ(before, Snapshot(*root));
    EXPECT_EQ("X", ini.CurrentPath());
  }
}

TEST_F(KeysTest, SectionsClearDeleteAndCount) {
  int32_t count = -1;
  ASSERT_TRUE(ini.Open(u"A"));
  ASSERT_EQ(S_OK, ini.Write(u"more", u"v"));
  ASSERT_EQ(S_OK, ini->SectionCount(&count));
  EXPECT_EQ(2, count);

  ASSERT_EQ(S_OK, ini->SectionClear());
  EXPECT_EQ("A", ini.CurrentPath());
  ASSERT_EQ(S_OK, ini->SectionCount(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, root->GetNodes(0)->Count());

  ASSERT_EQ(S_OK, ini->SectionDelete());
  EXPECT_EQ("(none)", ini.CurrentPath());
  EXPECT_EQ(E_UNEXPECTED, ini.Write(u"v", u"1"));
  ASSERT_EQ(S_OK, ini->SectionCount(&count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(2, root->Count());
  EXPECT_EQ(u"2", root->GetNodes(1)->GetValues("id"));

  root->SetValues("r", u"1");
  ASSERT_TRUE(ini.Open(u""));
  ASSERT_EQ(S_OK, ini->SectionCount(&count));
  EXPECT_EQ(1, count);  // no open-key check: the root's own values
}

TEST_F(KeysTest, BookmarksLeadBackToLiveKeysOnly) {
  int32_t none = -1;
  ASSERT_FALSE(ini.Open(u"Missing", false));
  ASSERT_EQ(S_OK, ini->GetBookmark(&none));
  EXPECT_EQ(0, none);

  int32_t b = 0;
  int32_t x = 0;
  ASSERT_TRUE(ini.Open(u"A\\B"));
  ASSERT_EQ(S_OK, ini->GetBookmark(&b));
  ASSERT_TRUE(ini.Open(u"X"));
  ASSERT_EQ(S_OK, ini->GetBookmark(&x));
  EXPECT_NE(0, b);
  EXPECT_NE(b, x);

  ASSERT_EQ(S_OK, ini->SetBookmark(b));
  EXPECT_EQ("A\\B", ini.CurrentPath());
  ASSERT_EQ(S_OK, ini->SetBookmark(0));
  EXPECT_EQ("(none)", ini.CurrentPath());

  // The key goes, and a new key (likely at the same address) takes its place: the old handle is dead.
  ASSERT_EQ(S_OK, ini->SetBookmark(b));
  ASSERT_EQ(S_OK, ini->SectionDelete());
  ASSERT_TRUE(ini.Open(u"A\\B2"));
  EXPECT_EQ(E_UNEXPECTED, ini->SetBookmark(b));
  EXPECT_EQ("(none)", ini.CurrentPath());

  // A key freed behind the store's back, through a view.
  ASSERT_EQ(S_OK, ini->SetBookmark(x));
  TComPtr<IXMLNode> view;
  ASSERT_EQ(S_OK, ini->GetKeyNode(view.Put()));
  view->Remove();
  view.Reset();
  EXPECT_EQ(E_UNEXPECTED, ini->SetBookmark(x));
  EXPECT_EQ("(none)", ini.CurrentPath());

  EXPECT_EQ(E_UNEXPECTED, ini->SetBookmark(123456));
}

TEST_F(KeysTest, KeyNodeAndRootWriteRepointTheStore) {
  TComPtr<IXMLNode> x = WrapNode(root->GetNodes(1));
  ASSERT_EQ(S_OK, ini->SetKeyNode(x.Get()));
  EXPECT_EQ("X", ini.CurrentPath());
  ASSERT_EQ(S_OK, ini.Write(u"v", u"1"));
  ASSERT_EQ(S_OK, ini->SetKeyNode(nullptr));
  EXPECT_EQ("(none)", ini.CurrentPath());

  TComPtr<IXMLNode> a = WrapNode(root->GetNodes(0));
  ASSERT_EQ(S_OK, ini->SetRoot(a.Get()));
  EXPECT_TRUE(ini.Open(u"B", false));
  EXPECT_EQ("A\\B", ini.CurrentPath());
}

// The tree stays the caller's: a store that freed it would make the reads of it below, and the caller's
// own free at the end, uses of freed memory, which the sanitizer reports.
TEST(StoreOwnership, AStoreFreesOnlyTheDocumentItLoadedItself) {
  FormatSettingsGuard locale("en_US");
  TempDir dir;
  TxmlNodePtr tree = TxmlNode::NewRoot();
  tree->Add()->SetName("Kept");
  const auto kept = [&] { return tree->Count() == 1 && tree->GetNodes(0)->GetName() == "Kept"; };
  {
    Ini ini = OnNode(tree.get());
    ASSERT_EQ(S_OK, ini->Reload());  // the store's own (empty) document replaces the root in use
    EXPECT_TRUE(kept());
    ASSERT_EQ(S_OK, ini->SetFileName(B(dir.Name("other.xml"))));
    EXPECT_TRUE(kept());
    TComPtr<IXMLNode> view = WrapNode(tree.get());
    ASSERT_EQ(S_OK, ini->SetRoot(view.Get()));
    ASSERT_TRUE(ini.Open(u"Kept", false));
  }
  EXPECT_TRUE(kept());

  // A store sharing another store's document outlives nothing: the owner frees it once.
  Ini owner = OnFile(dir.Name("shared.xml"));
  ASSERT_TRUE(owner.Open(u"K"));
  Ini sharer(MakeComObject<TXMLIni>(owner.Get()));
  EXPECT_EQ("K", sharer.CurrentPath());
  ASSERT_EQ(S_OK, sharer.Write(u"v", u"1"));
  sharer.Release();
  EXPECT_EQ(u"1", owner.Read(u"v"));

  // The sharing store keeps the owner alive: its document stays valid after the caller lets go of it.
  Ini lastSharer(MakeComObject<TXMLIni>(owner.Get()));
  owner.Release();
  ASSERT_TRUE(lastSharer.Open(u"K", false));
  EXPECT_EQ(u"1", lastSharer.Read(u"v"));
}

// A store made to share another store's document: an owner on a file with the keys K (v=1) { C, L { Item } }
// and X, and a sharing store made from it.
class SharedDocumentTest : public ::testing::Test {
 protected:
  SharedDocumentTest() {
    EXPECT_TRUE(owner.Open(u"K\\C"));
    EXPECT_TRUE(owner.Open(u"X"));
    EXPECT_TRUE(owner.Open(u"K"));
    EXPECT_EQ(S_OK, owner.Write(u"v", u"1"));
    EXPECT_EQ(S_OK, owner->WriteList(B(u"L"), B(u"a"), 0));
    EXPECT_TRUE(owner.Flush());
  }
  Ini Share(Ini& store) { return Ini(MakeComObject<TXMLIni>(store.Get())); }

  FormatSettingsGuard locale{"en_US"};
  TempDir dir;
  Ini owner = OnFile(dir.Name("shared.xml"));
};

// Each call used to free the document or key the other store stood on; the read after it then used
// freed memory.
TEST_F(SharedDocumentTest, NoCallOnEitherStoreFreesWhatTheOtherStandsOn) {
  struct Case {
    const char* call;
    std::u16string_view ownerKey;   // opened in the owner before the sharing store is made
    std::u16string_view sharerKey;  // then opened in the sharing store ("" keeps the owner's)
    bool byOwner;                   // the call is made on the owner, else on the sharing store
    std::function<HRESULT(IXMLIni&)> act;
    HRESULT result;
  };
  const UnicodeString other = dir.Name("other.xml");
  const Case cases[] = {
      {"Reload", u"K", u"", true, [](IXMLIni& s) { return s.Reload(); }, S_OK},
      {"FileName", u"K", u"", true, [&](IXMLIni& s) { return s.SetFileName(B(other)); }, S_OK},
      {"SectionDelete of the shared key", u"K", u"", true, [](IXMLIni& s) { return s.SectionDelete(); },
       E_UNEXPECTED},
      {"SectionDelete of the owner's key", u"K", u"", false, [](IXMLIni& s) { return s.SectionDelete(); },
       E_UNEXPECTED},
      {"SectionDelete above the key", u"K", u"K\\C", true, [](IXMLIni& s) { return s.SectionDelete(); },
       E_UNEXPECTED},
      {"SectionClear above the key", u"K", u"K\\C", true, [](IXMLIni& s) { return s.SectionClear(); },
       E_UNEXPECTED},
      {"MoveKey onto a key above it", u"X", u"K\\C", true,
       [](IXMLIni& s) {
         TComPtr<IXMLNode> moved;
         return s.MoveKey(B(u"X"), B(u"K"), moved.Put());
       },
       E_UNEXPECTED},
      {"WriteList over the key", u"K", u"K\\L\\Item", true,
       [](IXMLIni& s) { return s.WriteList(B(u"L"), B(u"b"), 0); }, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Ini first = OnFile(dir.Name("shared.xml"));
    ASSERT_TRUE(first.Open(c.ownerKey, false));
    Ini second = Share(first);
    if (!c.sharerKey.empty()) {
      ASSERT_TRUE(second.Open(c.sharerKey, false));
    }
    const std::string sharerPath = second.CurrentPath();
    const std::string ownerPath = first.CurrentPath();
    EXPECT_EQ(c.result, c.act(*(c.byOwner ? first : second).Get()));
    // Under the address sanitizer these reads catch any use of freed memory.
    EXPECT_EQ(c.byOwner ? sharerPath : ownerPath, (c.byOwner ? second : first).CurrentPath());
    (c.byOwner ? second : first).Open(u"K", false);
    EXPECT_EQ(u"1", (c.byOwner ? second : first).Read(u"v"));
  }
}

TEST_F(SharedDocumentTest, AKeyNoOtherStoreStandsOnCanGo) {
  ASSERT_TRUE(owner.Open(u"K"));
  Ini sharer = Share(owner);
  ASSERT_TRUE(sharer.Open(u"X"));
  EXPECT_EQ(S_OK, owner->SectionDelete());
  EXPECT_FALSE(sharer.Open(u"K", false));
  sharer.Release();
  ASSERT_TRUE(owner.Open(u"X"));
  EXPECT_EQ(S_OK, owner->SectionDelete());
}

}  // namespace
}  // namespace td::test
