// The indented writer: one element, comment or closing tag per line, every line ended by CR LF.
#include <algorithm>
#include <climits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "xml/xXML.h"

namespace td {

namespace {

template <typename Char>
void AppendAscii(std::basic_string<Char>& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

constexpr bool IsHighSurrogateUnit(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogateUnit(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Lines of the file form: 8-bit, 2 spaces of indent per level, written straight into one byte string
// (the line being built is its tail).
class TAnsiLines {
 public:
  using String = std::string;
  static constexpr int kIndentWidth = 2;
  static constexpr std::string_view kEmptyNodeMarker = "< />";

  explicit TAnsiLines(TWriteXMLOptions options)
      : FPage(SystemCodePage()), FWriteEmptyAttributes(options.Contains(wxoWriteEmptyAttributes)) {}

  bool WritesAttribute(const TAttrRec& record) const {
    return FWriteEmptyAttributes || !record.Value.empty();
  }
  void AppendText(String& line, std::string_view s) const { line += s; }
  // Values go through the code page once, so that what it cannot hold comes out as its replacement.
  void AppendEncodedValue(String& line, std::u16string_view value) const {
    if (FPage.BytesRoundTrip())
      AppendNarrowedEncoded(line, value);
    else
      line += FPage.Narrow(EncodeEntities(FPage.Widen(FPage.Narrow(value))));
  }
  void AppendEncodedText(String& line, std::string_view value) const {
    if (FPage.BytesRoundTrip())
      AppendEncodedEntities(line, value);
    else
      line += FPage.Narrow(EncodeEntities(FPage.Widen(value)));
  }

  String& BeginLine() {
    FLineStart = FOut.size();
    return FOut;
  }
  std::string_view CurrentLine() const { return std::string_view(FOut).substr(FLineStart); }
  void RestartLine() { FOut.resize(FLineStart); }
  void DiscardLine() { FOut.resize(FLineStart); }
  // Ends the current line; yields its index.
  int CommitLine() {
    FOut += "\r\n";
    return FCount++;
  }
  int Add(std::string_view line) {
    BeginLine() += line;
    return CommitLine();
  }
  void Reserve(size_t bytes) { FOut.reserve(bytes); }
  // Under UTF-8 the file form is UTF-8 throughout: names and comments read from a file of the old
  // single-byte page keep bytes that are no UTF-8, and go out as the UTF-8 of how they read.
  std::string Take() {
    if (FPage.IsUtf8()) FPage.Rewrite(FOut);
    return std::move(FOut);
  }

 private:
  // Narrow then encode, a chunk at a time; the same bytes as encoding the narrowed text.
  void AppendNarrowedEncoded(String& line, std::u16string_view value) const {
    char chunk[256];
    size_t used = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      const char16_t unit = value[i];
      if (IsHighSurrogateUnit(unit) && i + 1 < value.size() && IsLowSurrogateUnit(value[i + 1])) {
        chunk[used++] = kReplacementChar;  // one character beyond the BMP
        ++i;
      } else {
        chunk[used++] = FPage.FromUnicode(unit);
      }
      if (used == sizeof chunk) {
        if (!AppendEncodedEntities(line, std::string_view(chunk, used))) return;
        used = 0;
      }
    }
    AppendEncodedEntities(line, std::string_view(chunk, used));
  }

  const TCodePage& FPage;
  bool FWriteEmptyAttributes;
  std::string FOut;
  size_t FLineStart = 0;
  int FCount = 0;
};

// Lines for a caller's list: UTF-16, 4 spaces of indent per level, every attribute written.
class TUnicodeLines {
 public:
  using String = UnicodeString;
  static constexpr int kIndentWidth = 4;
  static constexpr std::u16string_view kEmptyNodeMarker = u"< />";

  explicit TUnicodeLines(TStringList& list) : FList(list) {}

  bool WritesAttribute(const TAttrRec&) const { return true; }
  void AppendText(String& line, std::string_view s) const { line += Widen(s); }
  void AppendEncodedValue(String& line, std::u16string_view value) const {
    AppendEncodedEntities(line, value);
  }
  void AppendEncodedText(String& line, std::string_view value) const {
    AppendEncodedEntities(line, Widen(value));
  }

  String& BeginLine() {
    FLine.clear();
    return FLine;
  }
  std::u16string_view CurrentLine() const { return FLine; }
  void RestartLine() { FLine.clear(); }
  void DiscardLine() { FLine.clear(); }
  int CommitLine() { return FList.Add(FLine); }

 private:
  TStringList& FList;
  UnicodeString FLine;
};

}  // namespace

// Walks a subtree with an explicit stack (no recursion, whatever the depth) and writes its lines.
class TxmlWriter {
 public:
  // At least the number of bytes the file form of a subtree takes at `level`: every character of a
  // text or attribute value is counted at its longest encoding ("&quot;"), and raw values are never
  // shorter than prepared ones. Reserving it lets the output grow without ever being moved; room
  // that is never written to costs no memory pages.
  static size_t FileFormBound(const TxmlNode& top, int level) {
    constexpr size_t kLongestEncoding = 6;
    constexpr size_t kMarkup = 16;  // '<', the ending of the start tag, the closing tag's markup, CR LF twice
    size_t bound = 0;
    std::vector<std::pair<const TxmlNode*, size_t>> pending{{&top, static_cast<size_t>(std::max(level, 0))}};
    while (!pending.empty()) {
      const auto [node, nodeLevel] = pending.back();
      pending.pop_back();
      bound += 2 * (TAnsiLines::kIndentWidth * nodeLevel + node->FName.size()) + kMarkup +
               kLongestEncoding * node->FValue.size();
      if (node->FAttr) {
        for (int i = 0; i < node->FAttr->Count(); ++i) {
          const TAttrRec& record = *node->FAttr->GetItem(i);
          bound += record.Name.size() + 4 + kLongestEncoding * record.Value.size();
        }
      }
      for (const TxmlNode* child : node->FNodes) pending.emplace_back(child, nodeLevel + 1);
    }
    return bound;
  }

  template <typename Lines>
  static void WriteSubtree(Lines& lines, TxmlNode& top, int level, TWriteXMLOptions options) {
    struct Frame {
      TxmlNode* node;
      int level;
      size_t nextChild;
      bool lineWritten;
    };
    const bool closeInvalid = options.Contains(wxoCloseInvalidTags);
    std::vector<Frame> stack;
    const auto enter = [&](TxmlNode& node, int nodeLevel) {
      if (node.GetValue() == kLibraryCommentText) return;  // neither the node nor its subtree
      const bool written = WriteStartLine(lines, node, nodeLevel, closeInvalid);
      stack.push_back({&node, nodeLevel, 0, written});
    };
    enter(top, level);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.nextChild < frame.node->FNodes.size()) {
        TxmlNode& child = *frame.node->FNodes[frame.nextChild++];
        enter(child, frame.level + 1);  // may grow the stack: frame is not used after this
        continue;
      }
      TxmlNode& node = *frame.node;
      if (!node.FNodes.empty() && frame.lineWritten && (node.FValid || closeInvalid)) {
        typename Lines::String& line = lines.BeginLine();
        line.append(static_cast<size_t>(Indent<Lines>(frame.level)), ' ');
        AppendAscii(line, "</");
        lines.AppendText(line, node.FName);
        line.push_back('>');
        lines.CommitLine();
      }
      stack.pop_back();
    }
  }

 private:
  template <typename Lines>
  static int Indent(int level) {
    return level > 0 ? Lines::kIndentWidth * level : 0;
  }

  // Builds and adds the node's own line; yields false when it is the empty-node marker (not added).
  template <typename Lines>
  static bool WriteStartLine(Lines& lines, TxmlNode& node, int level, bool closeInvalid) {
    const size_t indent = static_cast<size_t>(Indent<Lines>(level));
    const AnsiString& value = node.FValue;  // prepared by the caller
    const bool hasChildren = !node.FNodes.empty();
    typename Lines::String& line = lines.BeginLine();
    line.append(indent, ' ');
    line.push_back('<');
    lines.AppendText(line, node.FName);
    if (node.FAttr) {
      for (int i = 0; i < node.FAttr->Count(); ++i) {
        const TAttrRec& record = *node.FAttr->GetItem(i);
        if (!lines.WritesAttribute(record)) continue;
        line.push_back(' ');
        lines.AppendText(line, record.Name);
        AppendAscii(line, "=\"");
        lines.AppendEncodedValue(line, record.Value);
        line.push_back('"');
      }
    }
    if (hasChildren) {
      AppendAscii(line, node.FAttr ? " >" : ">");
    } else if (value.empty()) {
      AppendAscii(line, node.FValid || closeInvalid ? " />" : " >");
    } else if (node.FNodeType == xnText) {
      line.push_back('>');
      lines.AppendEncodedText(line, value);
      AppendAscii(line, "</");
      lines.AppendText(line, node.FName);
      line.push_back('>');
    } else {
      lines.RestartLine();
      line.append(indent, ' ');
      AppendAscii(line, "<!--");
      lines.AppendText(line, value);
      AppendAscii(line, "-->");
    }
    if (lines.CurrentLine().substr(indent) == Lines::kEmptyNodeMarker) {
      lines.DiscardLine();
      return false;
    }
    if (hasChildren && !value.empty()) lines.AppendEncodedText(line, value);
    node.FLineNumber = lines.CommitLine();
    return true;
  }
};

std::string TxmlNode::SaveToBytes(std::string_view encoding, TWriteXMLOptions options) {
  TAnsiLines lines(options);
  size_t bound = 64 + encoding.size() + kLibraryCommentLine.size();
  if (options.Contains(wxoWriteSelf)) {
    bound += TxmlWriter::FileFormBound(*this, 1);
  } else {
    for (const TxmlNode* child : FNodes) bound += TxmlWriter::FileFormBound(*child, 1);
  }
  lines.Reserve(bound);
  FLineNumber = 0;
  if (options.Contains(wxoWriteXMLHeader)) {
    std::string header = "<?xml version=\"1.0\"";
    if (!encoding.empty()) {
      header += " encoding=\"";
      header += encoding;
      header += '"';
    }
    header += "?>";
    lines.Add(header);
  }
  if (options.Contains(wxoUseDefComment)) lines.Add(kLibraryCommentLine);
  if (options.Contains(wxoWriteSelf)) {
    TxmlWriter::WriteSubtree(lines, *this, 1, options);
  } else {
    for (TxmlNode* child : FNodes) TxmlWriter::WriteSubtree(lines, *child, 1, options);
  }
  std::string bytes = lines.Take();
  // Small outputs give back the room reserved beyond them; for large ones that room was never touched.
  constexpr size_t kSmallOutput = 256 * 1024;
  if (bytes.size() < kSmallOutput) bytes.shrink_to_fit();
  return bytes;
}

void TxmlNode::SaveToStream(TStream& stream, std::string_view encoding, TWriteXMLOptions options) {
  std::string bytes = SaveToBytes(encoding, options);
  // An empty plain memory stream takes the bytes over instead of copying them: the same content and
  // position as writing them.
  if (typeid(stream) == typeid(TMemoryStream)) {
    auto& memory = static_cast<TMemoryStream&>(stream);
    if (memory.Data().empty() && memory.GetPosition() == 0) {
      const auto size = static_cast<int64_t>(bytes.size());
      memory = TMemoryStream(std::move(bytes));
      memory.SetPosition(size);
      return;
    }
  }
  stream.WriteBuffer(bytes);
}

void TxmlNode::SaveToFile(std::u16string_view fileName, std::string_view encoding, TWriteXMLOptions options) {
  ReplaceFileAtomically(fileName, SaveToBytes(encoding, options));
}

void TxmlNode::SaveToStrings(TStringList& list, int level, TWriteXMLOptions options) {
  TUnicodeLines lines(list);
  // Levels far beyond any indentation a caller means are capped, so that level arithmetic cannot overflow.
  constexpr int kMaxLevel = INT_MAX / 16;
  TxmlWriter::WriteSubtree(lines, *this, std::clamp(level, -kMaxLevel, kMaxLevel), options);
}

}  // namespace td
