// The store's index of key names against the front-to-back scan of FindNode: the same child for every
// name, in every locale, and after every kind of edit between two lookups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/FormatSettingsGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeText.h"
#include "trialdesk/settings/KeyIndex.h"

namespace td::test {
namespace {

// Enough children around the ones under test that the index is used.
constexpr int kFillers = 12;

// A parent whose children are fillers F0.. with names placed among them, in order.
TxmlNodePtr ParentWith(const std::vector<std::string>& names) {
  auto parent = TxmlNode::NewRoot();
  for (int i = 0; i < kFillers; ++i) {
    parent->Add()->SetName("F" + std::to_string(i));
    if (static_cast<size_t>(i) < names.size()) parent->Add()->SetName(names[static_cast<size_t>(i)]);
  }
  return parent;
}

std::string Where(const TxmlNode* child) {
  return child ? std::to_string(child->Index(false)) + " (" + std::string(child->GetName()) + ")" : "none";
}

// Asks the index often enough to pass the first plain scans and then use what it built.
void ExpectIndexAgreesWithScan(TKeyIndex& index, TxmlNode& parent, const std::string& name,
                               const std::string& context) {
  const TxmlNode* scanned = parent.FindNode(name, TFindNodeOptions{});
  for (int ask = 0; ask < 4; ++ask)
    EXPECT_EQ(Where(index.FirstChild(parent, name)), Where(scanned))
        << context << ", name " << ::testing::PrintToString(name) << ", ask " << ask;
}

TEST(KeyIndex, FindsWhatTheScanFindsInEveryLocale) {
  struct Case {
    std::vector<std::string> children;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // names differing only in case; duplicates
      {{"item", "ITEM", "Item"}, {"item", "ITEM", "iTeM", "items"}},
      {{"K1", "k1", "K1"}, {"K1", "k1"}},
      // a name the collator takes as equal to an ASCII one, before and after it
      {{"it\x01"
        "em",
        "item"},
       {"item", "ITEM",
        "it\x01"
        "em"}},
      {{"item",
        "it\x01"
        "em"},
       {"item"}},
      // Turkish dotted and dotless i; letters outside ASCII
      {{"TITLE", "title", "\xDDtem", "item"}, {"title", "TITLE", "ITEM", "\xDDTEM", "\xFDtem"}},
      {{"\xE9t\xE9", "\xC9T\xC9", "ete"}, {"\xC9t\xE9", "ETE", "\xE9t\xE9"}},
      {{"Stra\xDF"
        "e",
        "STRASSE"},
       {"strasse",
        "STRA\xDF"
        "E"}},
      // longer than a short name; empty; not there
      {{"a_rather_long_key_name", "A_RATHER_LONG_KEY_NAME"}, {"A_Rather_Long_Key_Name", "a_rather_long_key"}},
      {{"", "x"}, {"x", "X", "nothere"}},
  };
  for (const char* locale : {"en_US", "tr_TR", "de_DE"}) {
    FormatSettingsGuard guard(locale);
    for (const Case& c : cases) {
      TxmlNodePtr parent = ParentWith(c.children);
      TKeyIndex index;
      for (const std::string& name : c.names) ExpectIndexAgreesWithScan(index, *parent, name, locale);
      ExpectIndexAgreesWithScan(index, *parent, "F3", locale);
    }
  }
}

// Every way the tree can change under the index between two lookups: the store's own calls, edits
// through the tree, and a read into a key.
TEST(KeyIndex, EditsBetweenLookupsAreSeen) {
  FormatSettingsGuard guard("en_US");
  TempDir dir;
  const UnicodeString file = dir.Name("keys.xml");
  {
    TxmlNodePtr content = ParentWith({"A", "b", "Late", "late"});
    content->SaveToFile(file, {}, kStandardWriteOptions);
  }
  using Edit = std::function<void(TxmlNode & parent, Ini & ini)>;
  const std::pair<const char*, Edit> edits[] = {
      {"rename an earlier child", [](TxmlNode& p, Ini&) { p.GetNodes(1)->SetName("late"); }},
      {"rename the found child", [](TxmlNode& p, Ini&) { p.GetNodes(8)->SetName("other"); }},
      {"append a child", [](TxmlNode& p, Ini&) { p.Add("LATE"); }},
      {"append an empty child and name it", [](TxmlNode& p, Ini&) { p.Add()->SetName("LATE"); }},
      {"insert a child", [](TxmlNode& p, Ini&) { p.Insert(0)->SetName("Late"); }},
      {"delete the found child", [](TxmlNode& p, Ini&) { p.Delete("late"); }},
      {"delete and append",
       [](TxmlNode& p, Ini&) {
         p.Delete(0);
         p.Add("late");
       }},
      {"move a child forward", [](TxmlNode& p, Ini&) { p.Move(p.Count() - 1, 0); }},
      {"move a child in from elsewhere",
       [](TxmlNode& p, Ini&) {
         TxmlNode* holder = p.GetNodes(2);
         holder->Add("late")->SetParent(&p);
         p.Move(p.Count() - 1, 1);
       }},
      {"detach the found child", [](TxmlNode& p, Ini&) { p.Find("late")->Detach(); }},
      {"clear", [](TxmlNode& p, Ini&) { p.Clear(); }},
      {"assign",
       [](TxmlNode& p, Ini&) {
         TxmlNodePtr other = ParseTree("<P><late/><Late/></P>");
         p.Assign(other->GetNodes(0));
       }},
      {"read a file into the key", [&file](TxmlNode& p, Ini&) { p.LoadFromFile(file); }},
      {"merge a file", [&file](TxmlNode& p, Ini&) { p.AddFile(file, ""); }},
      {"the store creates a key", [](TxmlNode&, Ini& ini) { ini.Open(u"P\\LATE"); }},
      {"the store deletes the found key",
       [](TxmlNode&, Ini& ini) {
         ini.Open(u"P\\late");
         ini->SectionDelete();
       }},
      {"the store moves keys",
       [](TxmlNode&, Ini& ini) {
         TComPtr<IXMLNode> moved;
         ini->MoveKey(B(u"P\\late"), B(u"P\\F0"), moved.Put());
       }},
  };
  for (const auto& [what, edit] : edits) {
    auto root = TxmlNode::NewRoot();
    TxmlNode* parent = root->Add();
    parent->SetName("P");
    for (int i = 0; i < kFillers; ++i) parent->Add()->SetName("F" + std::to_string(i));
    parent->Insert(8)->SetName("late");
    Ini ini = OnNode(root.get());
    for (int ask = 0; ask < 4; ++ask) ASSERT_TRUE(ini.Open(u"P\\late", false)) << what;
    edit(*parent, ini);
    for (int ask = 0; ask < 4; ++ask) {
      const TxmlNode* expected = parent->FindNode("late", TFindNodeOptions{});
      EXPECT_EQ(ini.Open(u"P\\late", false), expected != nullptr) << what << ", ask " << ask;
      TComPtr<IXMLNode> current;
      ASSERT_EQ(S_OK, ini->GetCurrent(current.Put()));
      EXPECT_EQ(TxmlNodeOf(current.Get()), expected) << what << ", ask " << ask;
    }
  }
}

}  // namespace
}  // namespace td::test
