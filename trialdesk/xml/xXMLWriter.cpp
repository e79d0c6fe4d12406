// The indented writer: one element, comment or closing tag per line, every line ended by CR LF.
#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/detail/WriteBuffer.h"
#include "trialdesk/xml/xXML.h"

namespace td {

namespace {

// A blank, name, =, and value in double quotes, encoded.
template <typename Lines>
void AppendAttributeInPieces(Lines& lines, std::string_view name, std::u16string_view value) {
  lines.AppendAscii(" ");
  lines.AppendText(name);
  lines.AppendAscii("=\"");
  lines.AppendEncodedValue(value);
  lines.AppendAscii("\"");
}

// Lines of the file form: 8-bit, 2 spaces of indent per level, written straight into one byte buffer
// (the line being built is its tail).
class TAnsiLines {
 public:
  static constexpr int kIndentWidth = 2;

  TAnsiLines(TWriteXMLOptions options, size_t sizeLimit, size_t expectedSize)
      : FPage(SystemCodePage()),
        FWriteEmptyAttributes(options.Contains(wxoWriteEmptyAttributes)),
        FNarrowsDirectly(FPage.IsUtf8() || FPage.BytesRoundTrip()),
        FSizeLimit(sizeLimit),
        // Room beyond the limit is never needed; past the expected size the output grows geometrically.
        FOut(std::min(expectedSize, sizeLimit), FPage) {}

  bool WritesAttribute(std::u16string_view value) const { return FWriteEmptyAttributes || !value.empty(); }

  void BeginLine() { FLineStart = FOut.Size(); }
  void AppendSpaces(size_t count) { FOut.AppendSpaces(count); }
  void AppendAscii(std::string_view s) { FOut.AppendAscii(s); }
  void AppendText(std::string_view s) { FOut.AppendText(s); }
  // Values go through the code page once, so that what it cannot hold comes out as its replacement.
  // Under UTF-8 the entities can be encoded on the bytes: they are ASCII, which no multi-byte sequence
  // holds, and the bytes that are no UTF-8 are rewritten with the whole file form (Take).
  void AppendEncodedValue(std::u16string_view value) {
    if (FNarrowsDirectly)
      FOut.AppendNarrowedEncoded(value);
    else
      FOut.AppendText(FPage.Narrow(EncodeEntities(FPage.Widen(FPage.Narrow(value)))));
  }
  void AppendAttribute(std::string_view name, std::u16string_view value) {
    if (FNarrowsDirectly)
      FOut.AppendAttribute(name, value);
    else
      AppendAttributeInPieces(*this, name, value);
  }
  void AppendEncodedText(std::string_view value) {
    if (FNarrowsDirectly)
      FOut.AppendEncoded(value);
    else
      FOut.AppendText(FPage.Narrow(EncodeEntities(FPage.Widen(value))));
  }
  // True when the current line, after its first `indent` characters, is exactly text.
  bool LineRestIs(size_t indent, std::string_view text) const {
    return FOut.Tail(FLineStart + indent) == text;
  }
  void RestartLine() { FOut.Truncate(FLineStart); }
  // Ends the current line; yields its index. Raises EWriteError once the output passes the size limit.
  int CommitLine() {
    FOut.AppendAscii("\r\n");
    if (FOut.Size() > FSizeLimit) RaiseSizeLimit(FSizeLimit);
    return FCount++;
  }
  int Add(std::string_view line) {
    BeginLine();
    AppendText(line);
    return CommitLine();
  }
  // Under UTF-8 the file form is UTF-8 throughout: names and comments read from a file of the old
  // single-byte page keep bytes that are no UTF-8, and go out as the UTF-8 of how they read. Only
  // pieces taken as they stand can hold such bytes: narrowed values are UTF-8 by construction.
  std::string Take() {
    FMayHoldHighBytes = FOut.MayHoldHighBytes();
    std::string bytes = FOut.Take();
    if (FPage.IsUtf8() && FMayHoldHighBytes) {
      FPage.Rewrite(bytes);
      if (bytes.size() > FSizeLimit) RaiseSizeLimit(FSizeLimit);
    }
    return bytes;
  }
  // After Take, under a single-byte page: false only when the bytes taken are all ASCII.
  bool MayHoldHighBytes() const { return FMayHoldHighBytes; }

 private:
  [[noreturn]] static void RaiseSizeLimit(size_t limit) {
    throw EWriteError("The written document would exceed the size limit of " + std::to_string(limit) +
                      " bytes");
  }

  const TCodePage& FPage;
  bool FWriteEmptyAttributes;
  bool FNarrowsDirectly;  // values narrow and encode in one pass
  size_t FSizeLimit;
  TWriteBuffer FOut;
  size_t FLineStart = 0;
  int FCount = 0;
  bool FMayHoldHighBytes = true;
};

// Lines for a caller's list: UTF-16, 4 spaces of indent per level, every attribute written.
class TUnicodeLines {
 public:
  static constexpr int kIndentWidth = 4;

  explicit TUnicodeLines(TStringList& list) : FList(list) {}

  bool WritesAttribute(std::u16string_view) const { return true; }

  void BeginLine() { FLine.clear(); }
  void AppendSpaces(size_t count) { FLine.append(count, u' '); }
  void AppendAscii(std::string_view s) { FLine.append(s.begin(), s.end()); }
  void AppendText(std::string_view s) { FLine += Widen(s); }
  void AppendEncodedValue(std::u16string_view value) { AppendEncodedEntities(FLine, value); }
  void AppendEncodedText(std::string_view value) { AppendEncodedEntities(FLine, Widen(value)); }
  void AppendAttribute(std::string_view name, std::u16string_view value) {
    AppendAttributeInPieces(*this, name, value);
  }
  bool LineRestIs(size_t indent, std::string_view text) const {
    const std::u16string_view rest = std::u16string_view(FLine).substr(indent);
    return std::equal(rest.begin(), rest.end(), text.begin(), text.end());
  }
  void RestartLine() { FLine.clear(); }
  int CommitLine() { return FList.Add(FLine); }

 private:
  TStringList& FList;
  UnicodeString FLine;
};

constexpr std::string_view kEmptyNodeMarker = "< />";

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
    std::vector<Frame> stack;
    const auto enter = [&](TxmlNode& node, int nodeLevel) {
      if (!Fields(node).FPrepared) node.Prepare();  // spares a call for each node of a tree written before
      if (Fields(node).FValue == kLibraryCommentText) return;  // neither the node nor its subtree
      const bool written = WriteStartLine(lines, node, nodeLevel, closeInvalid);
      stack.push_back({&node, nodeLevel, 0, written});
    };
    enter(top, level);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto& children = Fields(*frame.node).FNodes;
      if (frame.nextChild < children.size()) {
        TxmlNode& child = *children[frame.nextChild++];
        enter(child, frame.level + 1);  // may grow the stack: frame is not used after this
        continue;
      }
      const TxmlNode& node = *frame.node;
      if (children.size() != 0 && frame.lineWritten && (Fields(node).FValid || closeInvalid)) {
        lines.BeginLine();
        lines.AppendSpaces(Indent<Lines>(frame.level));
        lines.AppendAscii("</");
        lines.AppendText(Fields(node).FName);
        lines.AppendAscii(">");
        lines.CommitLine();
      }
      stack.pop_back();
    }
  }

  // A guess at the size of the file form of the nodes below `top` (with self, of top too), from their
  // raw texts, which preparing only shortens: the room reserved up front, so that the output is not
  // moved and copied while it grows. Values count one byte per unit; a margin covers references and
  // wider characters, and beyond it the output grows. Only a sample of a large tree is read: each
  // node shares a budget of nodes among its children, and one with more children than its budget
  // measures that many, evenly spread, standing for the rest. Chains are followed to their end, as
  // their indentation grows with depth; a wide tree costs a few hundred nodes' reads, not a walk.
  static size_t EstimateFileForm(const TxmlNode& top, bool self) {
    struct Pending {
      const TxmlNode* node;
      size_t level;
      double weight;  // how many nodes of the tree this one stands for
      size_t budget;  // how many of its descendants it may read on each level below it (at least one)
    };
    constexpr size_t kSampledNodes = 256;
    std::vector<Pending> pending;
    const auto addChildren = [&pending](const TxmlNode& node, size_t level, double weight, size_t budget) {
      const auto& children = Fields(node).FNodes;
      const size_t count = children.size();
      if (count <= budget) {
        for (const TxmlNode* child : children) pending.push_back({child, level, weight, budget / count});
        return;
      }
      const double share = weight * static_cast<double>(count) / static_cast<double>(budget);
      for (size_t i = 0; i < budget; ++i) pending.push_back({children[i * count / budget], level, share, 1});
    };
    if (self)
      pending.push_back({&top, 1, 1.0, kSampledNodes});
    else
      addChildren(top, 1, 1.0, kSampledNodes);
    double bytes = 256;
    while (!pending.empty()) {
      const auto [node, level, weight, budget] = pending.back();
      pending.pop_back();
      // The start line and the closing line, each with its indent, name, markup and line end.
      size_t own = 2 * (TAnsiLines::kIndentWidth * level + Fields(*node).FName.size() + 8) +
                   Fields(*node).FValue.size();
      if (const TAttrTable* table = Fields(*node).FAttr.get())
        for (const TAttrRecord& record : table->Items()) own += record.Name.size() + 4 + record.Value.size();
      bytes += weight * static_cast<double>(own);
      addChildren(*node, level + 1, weight, budget);
    }
    // A sample that met an outlier among many siblings may guess far too high: the room reserved stays
    // within a bound, beyond which the output grows as it is written, and the room left unwritten is
    // given back once the output is complete.
    constexpr double kLargestGuess = 256.0 * 1024 * 1024;
    return static_cast<size_t>(std::min(bytes + bytes / 4, kLargestGuess));
  }

 private:
  template <typename Lines>
  static size_t Indent(int level) {
    return level > 0 ? static_cast<size_t>(Lines::kIndentWidth) * static_cast<size_t>(level) : 0;
  }

  // Builds and adds the node's own line; yields false when it is the empty-node marker (not added).
  template <typename Lines>
  static bool WriteStartLine(Lines& lines, TxmlNode& node, int level, bool closeInvalid) {
    const size_t indent = Indent<Lines>(level);
    const std::string_view value = Fields(node).FValue;  // prepared by the caller
    const std::string_view name = Fields(node).FName;
    const bool hasChildren = Fields(node).FNodes.size() != 0;
    const TAttrTable* table = Fields(node).FAttr.get();
    lines.BeginLine();
    lines.AppendSpaces(indent);
    lines.AppendAscii("<");
    lines.AppendText(name);
    if (table) {
      for (const TAttrRecord& record : table->Items()) {
        const std::u16string_view recordValue = record.Value;
        if (lines.WritesAttribute(recordValue)) lines.AppendAttribute(record.Name, recordValue);
      }
    }
    if (hasChildren) {
      lines.AppendAscii(table ? " >" : ">");
    } else if (value.empty()) {
      lines.AppendAscii(Fields(node).FValid || closeInvalid ? " />" : " >");
    } else if (Fields(node).FNodeType == xnText) {
      lines.AppendAscii(">");
      lines.AppendEncodedText(value);
      lines.AppendAscii("</");
      lines.AppendText(name);
      lines.AppendAscii(">");
    } else {
      lines.RestartLine();
      lines.AppendSpaces(indent);
      lines.AppendAscii("<!--");
      lines.AppendText(value);
      lines.AppendAscii("-->");
    }
    if (lines.LineRestIs(indent, kEmptyNodeMarker)) {
      lines.RestartLine();
      return false;
    }
    if (hasChildren && !value.empty()) lines.AppendEncodedText(value);
    Fields(node).FLineNumber = lines.CommitLine();
    return true;
  }
};

namespace {

constexpr std::string_view kHeaderStart = "<?xml version=\"1.0\"";

// Under a single-byte page, a document holding bytes above 127 names that page in its header: XML tools
// read a document that names no encoding as UTF-8, which those bytes are not. mayHoldHighBytes false
// spares the scan.
void NameSingleByteEncoding(std::string& bytes, bool mayHoldHighBytes) {
  const TCodePage& page = SystemCodePage();
  if (page.IsUtf8() || !mayHoldHighBytes || IsAscii<char>(bytes)) return;
  bytes.insert(kHeaderStart.size(), " encoding=\"" + page.Name() + "\"");
}

// The caller keeps what it is handed, so little room is left beyond the bytes: small outputs give back
// all of it; large ones are copied into a fitting buffer once the room left passes their size (a guess
// thrown off by a sampled outlier). The room a guess near the mark leaves (it overshoots by up to about
// two thirds on documents of many short leaves) or a doubling leaves is kept rather than copied.
void GiveBackSpareRoom(std::string& bytes) {
  constexpr size_t kSmallOutput = 256 * 1024;
  if (bytes.size() < kSmallOutput || bytes.capacity() - bytes.size() > bytes.size()) bytes.shrink_to_fit();
}

}  // namespace

std::string TxmlNode::SaveToBytes(std::string_view encoding, TWriteXMLOptions options, size_t sizeLimit) {
  try {
    return WriteFileForm(encoding, options, sizeLimit);
  } catch (const std::bad_alloc&) {
    throw EWriteError("Not enough memory to write the document");
  } catch (const std::length_error&) {
    throw EWriteError("Not enough memory to write the document");
  }
}

std::string TxmlNode::WriteFileForm(std::string_view encoding, TWriteXMLOptions options, size_t sizeLimit) {
  TAnsiLines lines(options, sizeLimit, TxmlWriter::EstimateFileForm(*this, options.Contains(wxoWriteSelf)));
  F().FLineNumber = 0;
  if (options.Contains(wxoWriteXMLHeader)) {
    std::string header(kHeaderStart);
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
    for (TxmlNode* child : F().FNodes) TxmlWriter::WriteSubtree(lines, *child, 1, options);
  }
  std::string bytes = lines.Take();
  if (options.Contains(wxoWriteXMLHeader) && encoding.empty())
    NameSingleByteEncoding(bytes, lines.MayHoldHighBytes());
  GiveBackSpareRoom(bytes);
  return bytes;
}

void TxmlNode::SaveToStream(TStream& stream, std::string_view encoding, TWriteXMLOptions options,
                            size_t sizeLimit) {
  std::string bytes = SaveToBytes(encoding, options, sizeLimit);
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

void TxmlNode::SaveToFile(std::u16string_view fileName, std::string_view encoding, TWriteXMLOptions options,
                          size_t sizeLimit) {
  ReplaceFileAtomically(fileName, SaveToBytes(encoding, options, sizeLimit));
}

void TxmlNode::SaveToStrings(TStringList& list, int level, TWriteXMLOptions options) {
  TUnicodeLines lines(list);
  // Levels far beyond any indentation a caller means are capped, so that level arithmetic cannot overflow.
  constexpr int kMaxLevel = INT_MAX / 16;
  TxmlWriter::WriteSubtree(lines, *this, std::clamp(level, -kMaxLevel, kMaxLevel), options);
}

}  // namespace td
