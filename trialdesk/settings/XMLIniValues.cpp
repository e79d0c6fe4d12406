// The value operations of the settings store: texts, numbers, Booleans, rectangles, points, lists and
// named choices, all kept as attributes of the current key (lists as its child elements).
#include <cstdio>
#include <vector>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/NumberText.h"
#include "trialdesk/settings/XMLIni.h"
#include "trialdesk/xml/DelimitedWords.h"
#include "trialdesk/xml/XMLImpl.h"

namespace td {

namespace {

// Applied after trimming, so blanks around a field don't use up any of the ten characters.
constexpr size_t kRectPartLength = 10;

UnicodeString IntToText(int32_t value) {
  return Widen(std::to_string(value));
}

UnicodeString RectToText(const TRect& r) {
  // Four numbers of at most 11 characters, three commas, two brackets and the terminator come to
  // 50, so the text is never cut.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "[%d,%d,%d,%d]", r.Left, r.Top, r.Right, r.Bottom);
  return Widen(buffer);
}

UnicodeString PointToText(const TPoint& p) {
  // At most 26 characters with the terminator: two numbers of 11, one comma and two brackets.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "[%d,%d]", p.X, p.Y);
  return Widen(buffer);
}

bool IsOpening(char16_t c) {
  return c == u'(' || c == u'[' || c == u'{';
}
bool IsClosing(char16_t c) {
  return c == u')' || c == u']' || c == u'}';
}

// Reads "[left,top,right,bottom]" (any bracket pair, or none). A field is read only when a comma
// follows it (the bottom one excepted), so the fields from the first one without a comma on keep def.
TRect TextToRect(std::u16string_view text, const TRect& def) {
  TRect result = def;
  if (text.empty()) return result;
  // Only the outer characters count, and they need not be of the same kind: "(1,2,3,4]" is
  // unwrapped too. With a bracket at one end only, the text stays whole and the bracket remains
  // part of its field.
  if (text.size() >= 2 && IsOpening(text.front()) && IsClosing(text.back()))
    text = text.substr(1, text.size() - 2);
  const auto convert = [](std::u16string_view part, int32_t fallback) {
    const UnicodeString trimmed = Trim(part);
    return StrToIntDef(std::u16string_view(trimmed).substr(0, kRectPartLength), fallback);
  };
  int32_t* const fields[] = {&result.Left, &result.Top, &result.Right};
  // With def {1,2,3,4}, "[5,6]" sets Left to 5, leaves "6" without a comma and returns {5,2,3,4}.
  for (int32_t* field : fields) {
    const size_t comma = text.find(u',');
    if (comma == std::u16string_view::npos) return result;
    *field = convert(text.substr(0, comma), *field);
    text.remove_prefix(comma + 1);
  }
  result.Bottom = convert(text, result.Bottom);
  return result;
}

}  // namespace

// The result is a view of the stored value or of def, not a copy, so use it before either one
// changes or is freed.
std::u16string_view TXMLIni::ReadText(std::u16string_view name, std::u16string_view def) {
  const std::u16string_view value = OpenedKey().ValueView(Narrow(name));
  return value.empty() ? def : value;
}

// The text, integer, Boolean, rectangle and point writers all end here with their value already
// formatted, so they find the key and store in the same way.
void TXMLIni::WriteText(std::u16string_view name, std::u16string_view value) {
  OpenedKey().SetValues(Narrow(name), value);
}

void TXMLIni::WriteItems(std::u16string_view name, std::u16string_view text, int32_t limit) {
  // An empty name would make the current key itself the list and wipe its child keys.
  if (name.empty()) throw IniException("A list needs a name");
  TxmlNode& key = CurrentNode();
  const AnsiString listName = Narrow(name);
  TxmlNode* list = key.FindNode(listName, TFindNodeOptions{});
  if (!list) {
    list = key.Add();
    list->SetName(listName);
  }
  // The lines are views into text, which must stay alive until the last item is stored.
  const std::vector<std::u16string_view> lines = SplitLines(text);
  // Runs while the old items still exist, so it has to stay ahead of Clear. The new lines replace
  // the old list; they are not appended to it.
  PrepareToFree(*list, false);
  list->Clear();
  // Five lines with limit 3 store three, with limit 10 all five. The sign is tested before the
  // cast, so a negative limit means no limit and never becomes a huge count.
  const size_t count = limit > 0 ? std::min(lines.size(), static_cast<size_t>(limit)) : lines.size();
  for (size_t i = 0; i < count; ++i) {
    TxmlNode* item = list->Add();
    item->SetName("Item");
    // Stored unprepared: entity references are resolved and blanks trimmed when the value is first used.
    item->SetValue(Narrow(lines[i]));
  }
}

UnicodeString TXMLIni::ReadItems(std::u16string_view name) {
  TxmlNode* list = CurrentNode().FindNode(Narrow(name), TFindNodeOptions{});
  // A list that was never written reads as empty text, not as a failure.
  if (!list) return {};
  AnsiString text;
  // Takes every child in order, whatever its element name.
  for (TxmlNode* item : list->Children()) {
    text += item->GetValue();
    text += "\r\n";
  }
  // Drops the CR LF added after the last item, and with it any blanks or empty lines at either end
  // of the whole text.
  return Trim(Widen(text));
}

HRESULT TXMLIni::WriteString(BSTR name, BSTR value) {
  return Guarded([&] { WriteText(Arg(name), Arg(value)); });
}

HRESULT TXMLIni::ReadString(BSTR name, BSTR def, BSTR* result) {
  // Detach hands the new BSTR over to the caller, who frees it.
  return Guarded(result, [&] { return TBStr(ReadText(Arg(name), Arg(def))).Detach(); });
}

HRESULT TXMLIni::WriteInteger(BSTR name, int32_t value) {
  return Guarded([&] { WriteText(Arg(name), IntToText(value)); });
}

HRESULT TXMLIni::ReadInteger(BSTR name, int32_t def, int32_t* result) {
  // The empty default lets a missing value reach the conversion as empty text, which then yields
  // def.
  return Guarded(result, [&] { return StrToIntDef(ReadText(Arg(name), {}), def); });
}

HRESULT TXMLIni::WriteBool(BSTR name, bool value) {
  return Guarded([&] { WriteText(Arg(name), value ? u"True" : u"False"); });
}

HRESULT TXMLIni::ReadBool(BSTR name, bool def, bool* result) {
  return Guarded(result, [&] {
    const std::u16string_view text = ReadText(Arg(name), {});
    // def stands in only for a missing or empty value; any other text is decided by IsTrueText.
    return text.empty() ? def : IsTrueText(text);
  });
}

HRESULT TXMLIni::ReadRect(BSTR name, TRect def, TRect* result) {
  // def serves twice: as text when the value is missing, and field by field when the stored text
  // is incomplete. Its temporary text lives until the end of this full expression, so the view
  // must not be kept in a variable and parsed later.
  return Guarded(result, [&] { return TextToRect(ReadText(Arg(name), RectToText(def)), def); });
}

HRESULT TXMLIni::WriteRect(BSTR name, TRect value) {
  return Guarded([&] { WriteText(Arg(name), RectToText(value)); });
}

HRESULT TXMLIni::ReadPoint(BSTR name, TPoint def, TPoint* result) {
  return Guarded(result, [&] {
    const std::u16string_view text = ReadText(Arg(name), {});
    TPoint point;
    // For "[3,4]", Y is the second word when splitting at the comma and closing bracket, and X the
    // first when splitting at the opening bracket and comma. Each coordinate falls back to its own
    // default.
    point.Y = StrToIntDef(DelimitedWord(text, 2, TCharSet{',', ']'}), def.Y);
    point.X = StrToIntDef(DelimitedWord(text, 1, TCharSet{',', '['}), def.X);
    return point;
  });
}

HRESULT TXMLIni::WritePoint(BSTR name, TPoint value) {
  return Guarded([&] { WriteText(Arg(name), PointToText(value)); });
}

HRESULT TXMLIni::WriteList(BSTR name, BSTR text, int32_t limit) {
  return Guarded([&] { WriteItems(Arg(name), Arg(text), limit); });
}

HRESULT TXMLIni::ReadList(BSTR name, BSTR* result) {
  return Guarded(result, [&] { return TBStr(ReadItems(Arg(name))).Detach(); });
}

HRESULT TXMLIni::ReadOrdValue(BSTR name, BSTR enumNames, uint32_t def, uint32_t* result) {
  return Guarded(result, [&] {
    // Goes through a node view and its own handling of def, not through ReadText.
    return WrapNode(&CurrentNode())->GetOrdValue(BStrToString(name), BStrToString(enumNames), def);
  });
}

HRESULT TXMLIni::WriteOrdValues(BSTR name, BSTR enumNames, uint32_t value) {
  return Guarded([&] {
    // Refuses to store a choice on the root itself. With no current key the test passes and
    // CurrentNode decides what happens.
    if (FNode && FNode == FRoot) throw IniException("Open key before writing");
    WrapNode(&CurrentNode())->SetOrdValue(BStrToString(name), BStrToString(enumNames), value);
  });
}

}  // namespace td
