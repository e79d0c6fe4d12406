// libFuzzer entry point that reads each input with the reader's fast path and by the rules alone, and
// aborts when the two trees, prepared or not, or what the reads report beside them, differ.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trialdesk/xml/detail/XmlReader.h"
#include "trialdesk/xml/xXML.h"

namespace {

using namespace td;

void AppendText(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

// Every node in document order with its depth, kind, validity, name, text and attributes.
std::string Describe(TxmlNode& root, bool prepare) {
  std::string out;
  std::vector<std::pair<TxmlNode*, size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (prepare) node->Prepare();
    out += std::to_string(depth) + (node->GetNodeType() == xnComment ? " c" : " e") +
           (node->GetValid() ? "1 " : "0 ");
    AppendText(out, node->GetName());
    AppendText(out, node->RawValue());
    if (const TStrAttrHash* table = node->GetAttrTable()) {
      out += " table " + std::to_string(table->Count()) + " " + std::to_string(table->Capacity());
      for (int i = 0; i < table->Count(); ++i) {
        const TAttrRec& record = *table->GetItem(i);
        AppendText(out, record.Name());
        const std::u16string_view value = record.Value();
        AppendText(out, std::string(reinterpret_cast<const char*>(value.data()), value.size() * 2));
      }
    }
    out += '\n';
    const auto children = node->Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.emplace_back(*child, depth + 1);
  }
  return out;
}

// What one path makes of the bytes.
std::string Read(std::string_view bytes, bool fastPath) {
  TxmlParser parser;
  TxmlReaderPath::UseFastPath(parser, fastPath);
  const size_t consumed = parser.LoadFromBuffer(bytes);
  const TDroppedContent dropped = parser.DroppedContent();
  std::string out = "consumed " + std::to_string(consumed) + " stopped " +
                    std::to_string(parser.StoppedBeforeEnd()) + " dropped " +
                    std::to_string(static_cast<int>(dropped.Kind)) + " line " + std::to_string(dropped.Line) +
                    " encoding " + std::string(parser.GetEncoding()) + "\n";
  out += Describe(*parser.GetRoot(), false);
  out += Describe(*parser.GetRoot(), true);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string fast = Read(bytes, true);
  const std::string rules = Read(bytes, false);
  if (fast != rules) {
    std::fprintf(stderr, "the fast path and the rules read differently\n--- fast path\n%s--- rules\n%s",
                 fast.c_str(), rules.c_str());
    std::abort();
  }
  return 0;
}
