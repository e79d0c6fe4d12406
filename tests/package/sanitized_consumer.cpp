// A program built with the address sanitizer against the installed release library: it builds, reads,
// edits, copies and frees trees, so that nodes the program allocates are freed by the library and the
// other way round. It must run without a sanitizer report.
#include <trialdesk/platform/Classes.h>
#include <trialdesk/xml/xXML.h>

#include <iostream>
#include <memory>
#include <string>

namespace {

int Fail(const std::string& what) {
  std::cerr << "sanitized_consumer: " << what << '\n';
  return 1;
}

}  // namespace

int main() {
  auto root = td::TxmlNode::NewRoot();
  td::TxmlNode* settings = root->Add("Settings");
  for (int i = 0; i < 100; ++i) {
    td::TxmlNode* item = settings->Add("Item" + std::to_string(i));
    item->SetValues("Name", u"value " + std::u16string(static_cast<size_t>(i % 40), u'x'));
    item->SetValue(std::string(static_cast<size_t>(i), 't'));
  }
  // Nodes made here, with the header's allocation, and freed by the library with its own.
  for (int i = 0; i < 100; ++i) {
    auto node = td::TxmlNode::NewRoot();
    node->SetName("Made" + std::to_string(i));
    root->Add(std::move(node));
  }
  settings->Delete(3);
  settings->Delete("Item50");
  settings->GetNodes(10)->SetParent(root.get());

  td::TMemoryStream written;
  root->SaveToStream(written, "", td::kStandardWriteOptions);
  td::TxmlParser parser;
  parser.LoadFromBuffer(written.Data());
  td::TxmlNodePtr read = parser.TakeRoot();
  // The library's comment, Settings, the nodes made here and the item moved to the top.
  if (read->Count() != 103 || read->GetNodes(1)->Count() != 97) return Fail("the tree did not read back");
  const td::TStrAttrHash* values = read->GetNodes(1)->GetNodes(0)->GetAttrTable();
  if (!values || values->GetItem(0)->Name() != "Name" || values->GetItem(0)->Value() != u"value ")
    return Fail("an attribute did not read back");

  auto copy = td::TxmlNode::NewRoot();
  copy->Assign(read.get());
  read.reset();
  copy->GetNodes(1)->Clear();
  td::TMemoryStream again;
  copy->SaveToStream(again, "", td::kStandardWriteOptions);
  if (again.Data().empty()) return Fail("nothing written");
  std::cout << "sanitized_consumer: ok\n";
  return 0;
}
