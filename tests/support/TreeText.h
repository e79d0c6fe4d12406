// Small helpers for tests of the node tree: build a tree from XML text, and describe a subtree in one
// line (without preparing it) so that two states can be compared.
#pragma once

#include <string>
#include <string_view>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/xml/xXML.h"

namespace td::test {

// The tree the reader builds from xml, under a root named "Root".
inline TxmlNodePtr ParseTree(std::string_view xml) {
  TxmlParser parser;
  parser.LoadFromBuffer(xml);
  return parser.TakeRoot();
}

// name[attributes]="raw value"{children}, with "!" for comments, "~" for nodes not valid, "*" for prepared
// ones and "BROKEN" where a child's parent link does not lead back.
inline std::string Describe(const TxmlNode& node) {
  std::string out;
  if (node.GetNodeType() == xnComment) out += '!';
  if (!node.GetValid()) out += '~';
  if (node.GetPrepared()) out += '*';
  out += node.GetName();
  if (const TStrAttrHash* table = node.GetAttrTable()) {
    out += '[';
    for (int i = 0; i < table->Count(); ++i)
      out.append(i ? " " : "")
          .append(table->GetItem(i)->Name())
          .append("=")
          .append(Narrow(table->GetItem(i)->Value()));
    out += ']';
  }
  if (!node.RawValue().empty()) out.append("=\"").append(node.RawValue()).append("\"");
  if (node.Count() > 0) {
    out += '{';
    for (const TxmlNode* child : node.Children()) {
      if (child->GetParent() != &node) out += "BROKEN ";
      out += Describe(*child) + ' ';
    }
    out.back() = '}';
  }
  return out;
}

// The names of node's children, separated by blanks.
inline std::string ChildNames(const TxmlNode& node) {
  std::string out;
  for (const TxmlNode* child : node.Children()) out.append(out.empty() ? "" : " ").append(child->GetName());
  return out;
}

}  // namespace td::test
