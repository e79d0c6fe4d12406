// Attribute access, lookup by name, attribute and path, positions and the comparison helpers.
#include <algorithm>

#include "trialdesk/com/SafeCall.h"
#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/xml/DelimitedWords.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/xXML.h"

namespace td {

namespace {

const TCharSet kPathDelimiters{'\\'};

// One attribute name, looked up in the tables of many nodes (the name must outlive the key).
class TAttrKey {
 public:
  explicit TAttrKey(std::string_view name) : FMatcher(name) {}
  // The prepared value in node, without copying it; empty when absent. Prepares a node that has a table.
  std::u16string_view ValueIn(TxmlNode& node) const {
    TAttrTable* table = Fields(node).FAttr.get();
    if (!table) return {};
    if (!Fields(node).FPrepared) node.Prepare();
    const TAttrRecord* record = table->Find(FMatcher);
    return record ? std::u16string_view(record->Value) : std::u16string_view();
  }

 private:
  TNameMatcher FMatcher;
};

std::u16string_view AttrView(TxmlNode& node, std::string_view name) {
  return TAttrKey(name).ValueIn(node);
}

// The first of children from position first on whose name the matcher accepts, with its position.
TxmlNode* FirstNamed(const TChildList& children, size_t first, const TNameMatcher& matcher,
                     size_t& position) {
  if (first >= children.size()) return nullptr;
  // Siblings may lie far apart in memory (each after its own subtree): the nodes, which hold their
  // names (or, for long ones, where they lie), are fetched a few candidates ahead, so that the waits for
  // memory overlap.
  constexpr ptrdiff_t kFetchAhead = 16;
  TxmlNode* const* const begin = children.data();
  TxmlNode* const* const end = begin + children.size();
  TxmlNode* const* const found =
      matcher.FirstMatch(begin + first, end, [end](TxmlNode* const& child) -> std::string_view {
        if (end - &child > kFetchAhead) __builtin_prefetch((&child)[kFetchAhead]);
        return Fields(*child).FName;
      });
  if (found == end) return nullptr;
  position = static_cast<size_t>(found - begin);
  return *found;
}

TxmlNode* FirstNamed(const TxmlNode& node, const TNameMatcher& matcher) {
  size_t position = 0;
  return FirstNamed(Fields(node).FNodes, 0, matcher, position);
}

// Reads a text with each "&" removed and the character after it kept unexamined.
template <typename Char>
class TAmpersandStripper {
 public:
  explicit TAmpersandStripper(std::basic_string_view<Char> text) : FText(text) {}
  // The next character of the stripped text; false at its end.
  bool Next(Char& c) {
    if (FAt < FText.size() && FText[FAt] == '&') ++FAt;
    if (FAt >= FText.size()) return false;
    c = FText[FAt++];
    return true;
  }

 private:
  std::basic_string_view<Char> FText;
  size_t FAt = 0;
};

template <typename Char>
std::basic_string<Char> StripAmpersandsOf(std::basic_string_view<Char> text) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  TAmpersandStripper<Char> stripper(text);
  for (Char c; stripper.Next(c);) out.push_back(c);
  return out;
}

// SameAscii(StripAmpersands(a), StripAmpersands(b)) without building the stripped texts.
template <typename Char>
bool SameStrippedOf(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  TAmpersandStripper<Char> left(a);
  TAmpersandStripper<Char> right(b);
  for (;;) {
    Char x{};
    Char y{};
    const bool moreLeft = left.Next(x);
    const bool moreRight = right.Next(y);
    if (moreLeft != moreRight) return false;
    if (!moreLeft) return true;
    if (AsciiUpper(x) != AsciiUpper(y)) return false;
  }
}

// The lines "name=value" of an attribute list, each a condition on the node's attribute name whose
// value is compared after StripAmpersands. Neither copied nor moved: the keys look at the names.
class TAttrConditions {
 public:
  explicit TAttrConditions(std::u16string_view list) {
    for (const std::u16string_view line : SplitLines(list)) {
      const size_t equals = line.find(u'=');
      if (equals == std::u16string_view::npos)
        FConditions.push_back({});
      else
        FConditions.push_back({Narrow(line.substr(0, equals)), UnicodeString(line.substr(equals + 1))});
    }
    FKeys.reserve(FConditions.size());
    for (const TCondition& condition : FConditions) FKeys.emplace_back(condition.Name);
  }
  TAttrConditions(const TAttrConditions&) = delete;
  TAttrConditions& operator=(const TAttrConditions&) = delete;

  bool HoldFor(TxmlNode& node) const {
    for (size_t i = 0; i < FConditions.size(); ++i)
      if (!SameStripped(FKeys[i].ValueIn(node), FConditions[i].Value)) return false;
    return true;
  }

 private:
  struct TCondition {
    AnsiString Name;
    UnicodeString Value;
  };
  std::vector<TCondition> FConditions;
  std::vector<TAttrKey> FKeys;  // one per condition, over its name
};

// The attribute-list text of FindNodeByAttr2: attr + "=" + value, kept as UTF-16 so that no character
// of the value is lost to the code page.
UnicodeString AttrValueList(std::string_view attr, std::u16string_view value) {
  UnicodeString list = Widen(attr);
  list.push_back(u'=');
  list.append(value);
  return list;
}

// The first direct child of node whose name passes nameMatches and whose attributes satisfy conditions.
template <typename NameMatch>
TxmlNode* FindChildByConditions(const TxmlNode& node, NameMatch nameMatches,
                                const TAttrConditions& conditions) {
  for (TxmlNode* child : Fields(node).FNodes)
    if (nameMatches(Fields(*child).FName) && conditions.HoldFor(*child)) return child;
  return nullptr;
}

// Tests the direct children of start and then, with recurse, searches each child's subtree in turn,
// with an explicit stack instead of recursion so that no depth of nesting can exhaust the call stack.
template <typename ChildTest>
TxmlNode* SearchChildrenFirst(TxmlNode& start, bool recurse, ChildTest findAmongChildren) {
  if (!recurse) return findAmongChildren(start);
  std::vector<TxmlNode*> pending{&start};
  while (!pending.empty()) {
    TxmlNode* node = pending.back();
    pending.pop_back();
    if (TxmlNode* found = findAmongChildren(*node)) return found;
    pending.insert(pending.end(), Fields(*node).FNodes.rbegin(), Fields(*node).FNodes.rend());
  }
  return nullptr;
}

// SameAttributes(fixed, candidate, attrName) for one fixed node and many candidates: the fixed node's
// value of attrName is looked up once, at the first candidate that needs it, so that the fixed node is
// prepared exactly when a call per candidate would have prepared it.
class TAttributeAgreement {
 public:
  TAttributeAgreement(TxmlNode& fixed, std::string_view attrName)
      : FFixed(fixed), FAttrName(attrName), FKey(attrName) {}
  bool With(TxmlNode& candidate) {
    if (Fields(FFixed).FAttr.get() == Fields(candidate).FAttr.get()) return true;
    if (FAttrName.empty()) return SameAttributes(FFixed, candidate, FAttrName);
    if (!FFixedKnown) {
      FFixedValue = FKey.ValueIn(FFixed);
      FFixedKnown = true;
    }
    return SameStripped(FFixedValue, FKey.ValueIn(candidate));
  }

 private:
  TxmlNode& FFixed;
  std::string_view FAttrName;
  TAttrKey FKey;
  std::u16string_view FFixedValue;
  bool FFixedKnown = false;
};

// The position of node in its parent's child list; -1 without parent.
int PositionInParent(const TxmlNode& node) {
  const TxmlNode* parent = Fields(node).FParent;
  if (!parent) return -1;
  const auto& siblings = Fields(*parent).FNodes;
  const auto found = std::find(siblings.begin(), siblings.end(), &node);
  return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

}  // namespace

// ---- Comparison helpers ----

UnicodeString StripAmpersands(std::u16string_view text) {
  return StripAmpersandsOf(text);
}
AnsiString StripAmpersands(std::string_view text) {
  return StripAmpersandsOf(text);
}

bool SameStripped(std::u16string_view a, std::u16string_view b) {
  return SameStrippedOf(a, b);
}
bool SameStripped(std::string_view a, std::string_view b) {
  return SameStrippedOf(a, b);
}

bool MatchAttrList(TxmlNode& node, std::string_view attrList) {
  return TAttrConditions(Widen(attrList)).HoldFor(node);
}

bool SameAttributes(TxmlNode& a, TxmlNode& b, std::string_view attrName) {
  if (Fields(a).FAttr == Fields(b).FAttr) return true;
  if (!attrName.empty()) return SameStripped(AttrView(a, attrName), AttrView(b, attrName));
  TAttrTable* tableA = Fields(a).FAttr.get();
  TAttrTable* tableB = Fields(b).FAttr.get();
  if (!tableA || !tableB || tableA->Count() != tableB->Count()) return false;
  a.Prepare();
  b.Prepare();
  for (int i = 0; i < tableA->Count(); ++i) {
    const TAttrRecord* recordA = tableA->GetItem(i);
    const TAttrRecord* recordB = tableB->GetAttr(recordA->Name);
    if (!recordB || !SameStripped(recordA->Value, recordB->Value)) return false;
  }
  return true;
}

// ---- Attribute access ----

UnicodeString TxmlNode::GetValues(std::string_view name) {
  return UnicodeString(AttrView(*this, name));
}

std::u16string_view TxmlNode::ValueView(std::string_view name) {
  return AttrView(*this, name);
}

void TxmlNode::SetValues(std::string_view name, std::u16string_view value) {
  TAttrTable& table = Table(EnsureAttrTable());
  if (!F().FPrepared) {
    // Preparing may rewrite the values in the table, which value may be a view of.
    const UnicodeString copy(value);
    Prepare();
    table.Put(name, copy);
    return;
  }
  table.Put(name, value);
}

bool TxmlNode::ValueExists(std::string_view name) const {
  return F().FAttr && F().FAttr->GetAttr(name);
}

bool TxmlNode::IsName(std::string_view name) const {
  return SameName(F().FName, name);
}

// ---- Lookup among children ----

TxmlNode* TxmlNode::FindNode(std::string_view nodeName, int& index) {
  if (index < -1) RaiseListIndexError(index + 1);  // the first position tested lies before the list
  const size_t first = index < 0 ? 0 : static_cast<size_t>(index) + 1;
  size_t position = 0;
  TxmlNode* found = FirstNamed(F().FNodes, first, TNameMatcher(nodeName), position);
  if (found) index = static_cast<int>(position);
  return found;
}

TxmlNode* TxmlNode::FindNode(std::string_view nodeName, TFindNodeOptions options) {
  if (nodeName.empty()) return this;
  const TNameMatcher matcher(nodeName);
  return SearchChildrenFirst(*this, options.Contains(fnRecursive),
                             [&matcher](TxmlNode& node) { return FirstNamed(node, matcher); });
}

TxmlNode* TxmlNode::Find(std::string_view nodeName) {
  return FindNode(nodeName, TFindNodeOptions{});
}

TxmlNode* TxmlNode::FindNode(TxmlNode* node, std::string_view attrName) {
  if (!node) return nullptr;
  TAttributeAgreement agreement(*node, attrName);
  for (TxmlNode* child : F().FNodes)
    if (SameStripped(Fields(*child).FName, Fields(*node).FName) && agreement.With(*child)) return child;
  return nullptr;
}

TxmlNode* TxmlNode::FindNode(std::string_view nodeName, std::string_view attrList) {
  return FindNode(nodeName, std::u16string_view(Widen(attrList)));
}

TxmlNode* TxmlNode::FindNode(std::string_view nodeName, std::u16string_view attrList) {
  return FindChildByConditions(
      *this, [nodeName](std::string_view name) { return SameAscii(name, nodeName); },
      TAttrConditions(attrList));
}

TxmlNode* TxmlNode::FindNodeByAttr(std::string_view nodeName, std::string_view attr,
                                   std::u16string_view value) {
  const TAttrKey key(attr);
  for (TxmlNode* child : F().FNodes)
    if ((nodeName.empty() || SameAscii(Fields(*child).FName, nodeName)) &&
        SameStripped(key.ValueIn(*child), value))
      return child;
  return nullptr;
}

TxmlNode* TxmlNode::FindNodeByAttr2(std::string_view nodeName, std::string_view attr,
                                    std::u16string_view value) {
  return FindChildByConditions(
      *this, [nodeName](std::string_view name) { return nodeName.empty() || SameAscii(name, nodeName); },
      TAttrConditions(AttrValueList(attr, value)));
}

TxmlNode* TxmlNode::FindNodeByAttrRecursive(std::u16string_view nodeName, std::u16string_view attr,
                                            std::u16string_view value) {
  const AnsiString name = Narrow(nodeName);
  const TAttrConditions conditions(AttrValueList(Narrow(attr), value));
  const auto nameMatches = [&name](std::string_view childName) {
    return name.empty() || SameAscii(childName, name);
  };
  return SearchChildrenFirst(
      *this, true, [&](TxmlNode& node) { return FindChildByConditions(node, nameMatches, conditions); });
}

// ---- Paths ----

TxmlNode* TxmlNode::GetNode(std::string_view nodePath, bool create) {
  TWordReader<char> segments(nodePath, kPathDelimiters);
  TxmlNode* node = nullptr;
  for (std::string_view segment; segments.Next(segment);) {
    if (!node) node = this;
    TxmlNode* child = FirstNamed(*node, TNameMatcher(segment));
    if (!child) {
      if (!create) return nullptr;
      child = node->Add();
      Fields(*child).FName = AnsiString(segment);
    }
    node = child;
  }
  return node;
}

TxmlNode* TxmlNode::OpenNode(std::string_view nodeName) {
  TxmlNode* found = Find(nodeName);
  return found ? found : Add(AnsiString(nodeName));
}

TxmlNode* TxmlNode::GetNodeAttr(std::string_view nodePath, std::string_view attr, std::string_view value) {
  return GetNodeAttr(nodePath, attr, std::u16string_view(Widen(value)));
}

TxmlNode* TxmlNode::GetNodeAttr(std::string_view nodePath, std::string_view attr, std::u16string_view value) {
  // All but the last segment lead the way; the last (empty when there is none) names the children.
  TWordReader<char> segments(nodePath, kPathDelimiters);
  TxmlNode* node = this;
  std::string_view wanted;
  for (std::string_view segment; segments.Next(segment);) {
    if (!wanted.empty() && !(node = FirstNamed(*node, TNameMatcher(wanted)))) return nullptr;
    wanted = segment;
  }
  // The name rule on 8-bit names answers as the locale text rule on their widened forms.
  const TNameMatcher nameMatcher(wanted);
  const TAttrKey key(attr);
  for (TxmlNode* child : Fields(*node).FNodes)
    if ((wanted.empty() || nameMatcher.Matches(Fields(*child).FName)) &&
        SameAscii(key.ValueIn(*child), value))
      return child;
  return nullptr;
}

AnsiString TxmlNode::GetPath() const {
  std::vector<const TxmlNode*> chain;
  size_t length = 0;
  for (const TxmlNode* node = this; node; node = Fields(*node).FParent) {
    chain.push_back(node);
    length += Fields(*node).FName.size() + 1;
  }
  AnsiString path;
  path.reserve(length);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path.push_back('\\');
    path.append(Fields(**it).FName);
  }
  return path;
}

// ---- Position and neighbours ----

TxmlNode* TxmlNode::GetNextSibling() const {
  const int position = PositionInParent(*this);
  return position < 0 ? nullptr : F().FParent->GetNodes(position + 1);
}

TxmlNode* TxmlNode::GetPrevSibling() const {
  const int position = PositionInParent(*this);
  return position <= 0 ? nullptr : Fields(*F().FParent).FNodes[static_cast<size_t>(position - 1)];
}

int TxmlNode::Index(bool sameName) const {
  const int position = PositionInParent(*this);
  if (position < 0 || !sameName) return position;
  const auto& siblings = Fields(*F().FParent).FNodes;
  return static_cast<int>(std::count_if(
      siblings.begin(), siblings.begin() + position,
      [this](const TxmlNode* sibling) { return SameAscii(Fields(*sibling).FName, F().FName); }));
}

// ---- The self-check ----

HRESULT TxmlNode::Check(bool* result) noexcept {
  return GuardedCall(result, [this] {
    std::vector<const TxmlNode*> pending{this};
    while (!pending.empty()) {
      const TxmlNode* node = pending.back();
      pending.pop_back();
      for (const TxmlNode* child : Fields(*node).FNodes) {
        if (!child || Fields(*child).FParent != node)
          throw Exception("Damaged child list below \"" + AnsiString(Fields(*node).FName) + "\"");
        pending.push_back(child);
      }
    }
    return true;
  });
}

}  // namespace td
