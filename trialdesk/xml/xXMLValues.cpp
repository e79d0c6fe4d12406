// Typed values over attributes, and the list, indentation and attribute-text views of a node.
#include <algorithm>
#include <climits>
#include <cmath>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/NumberText.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/xml/BufferedString.h"
#include "trialdesk/xml/DelimitedWords.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/xXML.h"

namespace td {

namespace {

// Turns attribute text into booleans, numbers, dates, flag sets and choices, and back again. The
// typed getters read through ValueView and the setters store text through SetValues, so the text
// form is the only state a getter and its setter share. Text that does not parse yields a fallback
// such as 0, today or the caller's default. Floating point and time text depend on the current
// FormatSettings, so both directions follow the locale in force at the call. The remaining methods
// view the node itself: its children as a string list, its value without indentation, and its
// attributes as one line of text.
const TCharSet kEnumWordDelimiters{' ', ',', ';'};
const TCharSet kOrdinalDelimiters{',', ';'};
const TCharSet kLineBreaks{'\n', '\r'};

// List splitting of a name list: "," and ";" become line breaks, then the text is split into lines, so
// empty names count and blanks belong to the names.
std::vector<UnicodeString> SplitNameList(std::string_view enumNames) {
  const AnsiString lines = ReplaceAll(ReplaceAll(enumNames, ",", "\n"), ";", "\n");
  std::vector<UnicodeString> names;
  for (const std::string_view line : SplitLines(lines)) names.push_back(Widen(line));
  return names;
}

// The position of the first name equal to text (locale text rule), or -1.
int IndexOfName(const std::vector<UnicodeString>& names, std::u16string_view text) {
  const auto found = std::find_if(names.begin(), names.end(),
                                  [text](const UnicodeString& name) { return SameText(name, text); });
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// The byte is widened through unsigned char, so one above 127 is not sign-extended and can still
// equal the locale's separator.
bool IsTimeSeparator(char c) {
  return c == ':' || static_cast<char16_t>(static_cast<unsigned char>(c)) == FormatSettings().TimeSeparator;
}

// Reads "mmddyy" from the end of the text; today at 00:00 when it is no valid date.
TDateTime ParseDateText(std::string_view d) {
  // Fields are counted back from the end: "030415" gives month 03, day 04 and year 15. In "30415"
  // the month would start at position 0, is clamped to 1 and reads 30, so the whole date is
  // rejected.
  const auto field = [d](long start) {  // two characters from a 1-based position, clamped to 1
    const auto from = static_cast<size_t>(std::max(start, 1L) - 1);
    return from < d.size() ? StrToIntDef(d.substr(from, 2), 0) : 0;
  };
  const auto length = static_cast<long>(d.size());
  const int month = field(length - 5);
  const int day = field(length - 3);
  const int twoDigitYear = field(length - 1);
  TDateTime result = 0;
  if (twoDigitYear < 0 || !TryEncodeDate(ExpandTwoDigitYear(twoDigitYear, CurrentYear()), month, day, result))
    return Date();
  return result;
}

// Reads "hh:nn:ss"; 0 when a field is out of range.
TDateTime ParseTimeText(std::string_view t) {
  int fields[3] = {0, 0, 0};
  size_t start = 0;
  for (int& field : fields) {
    // Missing parts keep their 0, so "14:30" reads as 14, 30, 0. Anything after a third separator
    // is not looked at.
    if (start > t.size()) break;
    size_t end = start;
    while (end < t.size() && !IsTimeSeparator(t[end])) ++end;
    field = StrToIntDef(t.substr(start, end - start), 0);
    start = end + 1;
  }
  TDateTime result = 0;
  return TryEncodeTime(fields[0], fields[1], fields[2], 0, result) ? result : 0;
}

}  // namespace

// ---- Booleans and integers ----

bool TxmlNode::GetValueBool(std::string_view name) {
  const std::u16string_view text = ValueView(name);
  // The usual spellings of "True" are no numbers: answered first, without two failed parses.
  if (SameAscii(text, u"True")) return true;
  int32_t integer = 0;
  // Only the low byte counts here. 256 has a zero low byte and falls through to the floating-point
  // test, which still answers true.
  if (TryStrToInt(text, integer) && (integer & 0xFF) != 0) return true;
  double number = 0;
  if (TryStrToFloat(text, number, FormatSettings())) return number != 0;
  return SameText(text, u"True");
}

void TxmlNode::SetValueBool(std::string_view name, bool value) {
  SetValues(name, value ? u"1" : u"0");
}

int32_t TxmlNode::GetValueInt(std::string_view name) {
  return StrToIntDef(ValueView(name), 0);
}

void TxmlNode::SetValueInt(std::string_view name, int32_t value) {
  SetValues(name, Widen(std::to_string(value)));
}

// ---- Floating point ----

double TxmlNode::GetValueDouble(std::string_view name) {
  const std::u16string_view text = ValueView(name);
  double number = 0;
  // A zero result is not final: the text is parsed again with a point as separator. Where the
  // locale uses a comma, "2.5" is read by that second attempt. Plain zero and unreadable text both
  // end as 0.
  if (TryStrToFloat(text, number, FormatSettings()) && number != 0) return number;
  return TryStrToFloat(text, number, u'.') ? number : 0;
}

void TxmlNode::SetValueDouble(std::string_view name, double value) {
  SetValues(name, FloatToStr(value, FormatSettings()));
}

// ---- Dates and times ----

TDateTime TxmlNode::GetValueDate(std::string_view name) {
  const AnsiString text = Narrow(ValueView(name));
  const size_t space = text.find(' ');
  if (space != AnsiString::npos)
    return ParseDateText(std::string_view(text).substr(0, space)) +
           ParseTimeText(std::string_view(text).substr(space + 1));
  // Without a space, a separator marks a bare time, which is returned with no day part. Other
  // text, empty text included, is treated as a date, and empty text therefore gives today.
  if (std::any_of(text.begin(), text.end(), IsTimeSeparator)) return ParseTimeText(text);
  return ParseDateText(text);
}

void TxmlNode::SetValueDate(std::string_view name, TDateTime value) {
  const double whole = std::trunc(value);
  // The whole part counts days and the fraction is the time of day: 0.5 is written as a time only,
  // 45000 as "031523", and 45000.5 with both parts. The year keeps two digits, so the century is
  // chosen again at reading.
  const char* format = whole == 0 ? "hh:nn:ss" : value == whole ? "mmddyy" : "mmddyy hh:nn:ss";
  SetValues(name, FormatDateTime(format, value, FormatSettings()));
}

// ---- Flag sets and single choices ----

int64_t TxmlNode::GetEnumValue(std::string_view name, std::string_view enumNames, int64_t def) {
  const AnsiString stored = Narrow(ValueView(name));
  // Only empty text gives def; "[]" is a stored empty set and gives 0.
  if (stored.empty()) return def;
  std::string_view text = stored;
  if (text.front() == '(' || text.front() == '[' || text.front() == '{') text.remove_prefix(1);
  // The text is tested again because a lone opening bracket leaves nothing, and back() needs at
  // least one character.
  if (!text.empty() && (text.back() == ')' || text.back() == ']' || text.back() == '}'))
    text.remove_suffix(1);
  const std::vector<UnicodeString> names = SplitNameList(enumNames);
  uint64_t bits = 0;
  for (const std::string_view word : DelimitedWords(text, kEnumWordDelimiters)) {
    const int position = IndexOfName(names, Widen(word));
    // With the names "A,B,C", the text "[A,C]" sets bits 0 and 2, giving 5. Unknown words are
    // ignored, and positions from 64 on are skipped because such a shift is undefined.
    if (position >= 0 && position < 64) bits |= uint64_t{1} << position;
  }
  return static_cast<int64_t>(bits);
}

void TxmlNode::SetEnumValue(std::string_view name, std::string_view enumNames, int64_t value) {
  const std::vector<UnicodeString> names = SplitNameList(enumNames);
  const auto bits = static_cast<uint64_t>(value);
  UnicodeString text = u"[";
  bool first = true;
  // Bits without a name are dropped, and the cap keeps the shift below the width of the integer. A
  // value with no named bits is written as "[]", which GetEnumValue reads as 0, not as its
  // default.
  for (size_t i = 0; i < std::min<size_t>(names.size(), 64); ++i) {
    if ((bits >> i & 1u) == 0) continue;
    if (!first) text.push_back(u',');
    text.append(names[i]);
    first = false;
  }
  text.push_back(u']');
  SetValues(name, text);
}

uint32_t TxmlNode::GetOrdValue(std::string_view name, std::string_view enumNames, uint32_t def) {
  // The value passes through the 8-bit page and back, so it is compared in the same form as the
  // names, which also come from 8-bit text.
  const int position = IndexOfName(SplitNameList(enumNames), Widen(Narrow(ValueView(name))));
  return position < 0 ? def : static_cast<uint32_t>(position);
}

void TxmlNode::SetOrdValue(std::string_view name, std::string_view enumNames, uint32_t value) {
  // Words are numbered from 1 while ordinals start at 0, so value 1 asks for word 2.
  const uint32_t wordNumber = value + 1u;  // wraps to 0 for the largest value, which names no word
  const AnsiString word = wordNumber > INT_MAX
                              ? AnsiString()
                              : DelimitedWord(enumNames, static_cast<int>(wordNumber), kOrdinalDelimiters);
  SetValues(name, Widen(word));
}

// ---- Lists, indentation and attribute text ----

void TxmlNode::ReadList(TStringList& strings) {
  // Strings are appended; what the caller's list already holds stays. Only direct children are
  // read.
  for (TxmlNode* child : F().FNodes) strings.Add(Widen(child->GetValue()));
}

void TxmlNode::WriteList(const TStringList& strings, int count) {
  Clear();
  // A count of zero or less means all strings, and a larger count than the list holds is cut to
  // its size.
  const int written = count <= 0 ? strings.Count() : std::min(count, strings.Count());
  for (int i = 0; i < written; ++i) {
    TxmlNode* item = Add();
    Fields(*item).FName = "Item";
    Fields(*item).FValue = Narrow(strings.Get(i));  // raw text: decoded and trimmed at its first read
  }
}

AnsiString TxmlNode::OutDentValue() {
  const AnsiString value = TrimDelimiters(std::string_view(GetValue()), kLineBreaks);
  if (value.empty()) return {};
  const std::vector<std::string_view> lines = SplitLines(value);
  // The first line sets the indent for all: if it starts with four blanks, four characters are cut
  // from each line, and a line no longer than that comes out empty. A first line of blanks alone
  // counts with its full length.
  const size_t indent = lines.front().find_first_not_of(' ') == std::string_view::npos
                            ? lines.front().size()
                            : lines.front().find_first_not_of(' ');
  AnsiString out;
  // Room for the text plus a CR LF for each line, the last one included, so the appends never have
  // to reallocate.
  out.reserve(value.size() + 2 * lines.size());
  for (const std::string_view line : lines) {
    if (line.size() > indent) out.append(line.substr(indent));
    out.append("\r\n");
  }
  return out;
}

AnsiString TxmlNode::AttrText() {
  if (!F().FAttr) return {};
  Prepare();
  TBufferedString buffer(256);
  for (int i = 0; i < F().FAttr->Count(); ++i) {
    const TAttrRecord& record = *F().FAttr->GetItem(i);
    if (i > 0) buffer.WriteChar(' ');
    buffer.WriteString(record.Name);
    buffer.WriteString("=\"");
    buffer.WriteString(Narrow(EncodeEntities(record.Value)));
    buffer.WriteChar('"');
  }
  return buffer.GetData();
}

}  // namespace td
