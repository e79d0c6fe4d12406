// The indented writer: one element, comment or closing tag per line, every line ended by CR LF.
#include "CodePage.h"
#include "Files.h"
#include "xXML.h"

namespace td {

namespace {

template <typename Char>
void AppendEncoded(std::basic_string<Char>& out, std::basic_string_view<Char> s) {
  for (const Char c : s) {
    switch (c) {
      case 0:
        return;
      case '&':
        out.append({'&', 'a', 'm', 'p', ';'});
        break;
      case '<':
        out.append({'&', 'l', 't', ';'});
        break;
      case '>':
        out.append({'&', 'g', 't', ';'});
        break;
      case '"':
        out.append({'&', 'q', 'u', 'o', 't', ';'});
        break;
      default:
        out.push_back(c);
    }
  }
}

template <typename Char>
void AppendAscii(std::basic_string<Char>& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

// Lines of the file form: 8-bit, 2 spaces of indent per level, collected in one byte string.
class TAnsiLines {
 public:
  using String = std::string;
  static constexpr int kIndentWidth = 2;
  static constexpr std::string_view kEmptyNodeMarker = "< />";

  explicit TAnsiLines(TWriteXMLOptions options)
      : FPage(SystemCodePage()), FWriteEmptyAttributes(options.Contains(wxoWriteEmptyAttributes)) {}

  bool WritesAttribute(const TAttrRec& record) const { return FWriteEmptyAttributes || !record.Value.empty(); }
  void AppendText(String& line, std::string_view s) const { line += s; }
  // Values go through the code page once, so that what it cannot hold comes out as its replacement.
  void AppendEncodedValue(String& line, std::u16string_view value) const {
    if (FPage.BytesRoundTrip()) {
      AppendEncoded<char>(line, FPage.Narrow(value));
    } else {
      line += FPage.Narrow(EncodeEntities(FPage.Widen(FPage.Narrow(value))));
    }
  }
  void AppendEncodedText(String& line, std::string_view value) const {
    if (FPage.BytesRoundTrip())
      AppendEncoded<char>(line, value);
    else
      line += FPage.Narrow(EncodeEntities(FPage.Widen(value)));
  }
  int Add(const String& line) {
    FOut += line;
    FOut += "\r\n";
    return FCount++;
  }
  std::string Take() { return std::move(FOut); }

 private:
  const TCodePage& FPage;
  bool FWriteEmptyAttributes;
  std::string FOut;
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
  void AppendEncodedValue(String& line, std::u16string_view value) const { AppendEncoded<char16_t>(line, value); }
  void AppendEncodedText(String& line, std::string_view value) const { AppendEncoded<char16_t>(line, Widen(value)); }
  int Add(const String& line) { return FList.Add(line); }

 private:
  TStringList& FList;
};

}  // namespace

// Walks a subtree with an explicit stack (no recursion, whatever the depth) and writes its lines.
class TxmlWriter {
 public:
  template <typename Lines>
  static void WriteSubtree(Lines& lines, TxmlNode& top, int level, TWriteXMLOptions options) {
    struct Frame {
      TxmlNode* node;
      int level;
      size_t nextChild;
      bool lineWritten;
    };
    const bool closeInvalid = options.Contains(wxoCloseInvalidTags);
    typename Lines::String line;
    std::vector<Frame> stack;
    const auto enter = [&](TxmlNode& node, int nodeLevel) {
      if (node.GetValue() == kLibraryCommentText) return;  // neither the node nor its subtree
      const bool written = WriteStartLine(lines, line, node, nodeLevel, closeInvalid);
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
        line.assign(static_cast<size_t>(Indent<Lines>(frame.level)), ' ');
        AppendAscii(line, "</");
        lines.AppendText(line, node.FName);
        line.push_back('>');
        lines.Add(line);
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
  static bool WriteStartLine(Lines& lines, typename Lines::String& line, TxmlNode& node, int level,
                             bool closeInvalid) {
    const size_t indent = static_cast<size_t>(Indent<Lines>(level));
    const AnsiString& value = node.FValue;  // prepared by the caller
    const bool hasChildren = !node.FNodes.empty();
    line.assign(indent, ' ');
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
      line.assign(indent, ' ');
      AppendAscii(line, "<!--");
      lines.AppendText(line, value);
      AppendAscii(line, "-->");
    }
    if (std::basic_string_view<typename Lines::String::value_type>(line).substr(indent) == Lines::kEmptyNodeMarker)
      return false;
    if (hasChildren && !value.empty()) lines.AppendEncodedText(line, value);
    node.FLineNumber = lines.Add(line);
    return true;
  }
};

std::string TxmlNode::SaveToBytes(std::string_view encoding, TWriteXMLOptions options) {
  TAnsiLines lines(options);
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
  if (options.Contains(wxoUseDefComment)) lines.Add(std::string(kLibraryCommentLine));
  if (options.Contains(wxoWriteSelf)) {
    TxmlWriter::WriteSubtree(lines, *this, 1, options);
  } else {
    for (TxmlNode* child : FNodes) TxmlWriter::WriteSubtree(lines, *child, 1, options);
  }
  return lines.Take();
}

void TxmlNode::SaveToStream(TStream& stream, std::string_view encoding, TWriteXMLOptions options) {
  stream.WriteBuffer(SaveToBytes(encoding, options));
}

void TxmlNode::SaveToFile(std::u16string_view fileName, std::string_view encoding, TWriteXMLOptions options) {
  ReplaceFileAtomically(fileName, SaveToBytes(encoding, options));
}

void TxmlNode::SaveToStrings(TStringList& list, int level, TWriteXMLOptions options) {
  TUnicodeLines lines(list);
  TxmlWriter::WriteSubtree(lines, *this, level, options);
}

}  // namespace td
