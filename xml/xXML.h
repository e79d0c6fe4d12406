// The XML document library: the node tree with its attribute tables, the forgiving reader and the
// indented writer.
//
// Ownership: a root node belongs to whoever made it (a std::unique_ptr, or a store); every node owns
// its children and its attribute table. Clear, the delete and remove operations and destroying a node
// free the nodes below it: references to those nodes, and attribute-record pointers into their tables,
// are invalid afterwards. Adding attributes may move a table's records, so a record pointer is only
// good until the next change of the same table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "Sets.h"
#include "SysUtils.h"

namespace td {

class TxmlNode;

enum TxmlNodeType { xnText, xnComment };

// One attribute: the key as written and its value.
struct TAttrRec {
  AnsiString Name;
  UnicodeString Value;
};
using PAttrRec = TAttrRec*;

// The attribute table: a growable array searched front to back; records keep their insertion order
// and keys may repeat (lookups see the first).
class TStrAttrHash {
 public:
  TStrAttrHash() = default;
  TStrAttrHash(const TStrAttrHash&) = delete;
  TStrAttrHash& operator=(const TStrAttrHash&) = delete;

  // Appends a record, never looking for an existing key.
  void Add(AnsiString key, UnicodeString value);
  // Replaces the value of the first record whose key matches (its key unchanged), else adds.
  void Put(std::string_view key, UnicodeString value);
  // The value of the first matching record; empty text when none matches.
  UnicodeString Get(std::string_view key) const;
  // The first matching record, or null.
  PAttrRec GetAttr(std::string_view key);
  const TAttrRec* GetAttr(std::string_view key) const;
  // The record at index; raises EListError outside 0 to Count - 1.
  PAttrRec GetItem(int index);
  const TAttrRec* GetItem(int index) const;
  int Count() const { return FCount; }
  // The number of records room is held for.
  int Capacity() const { return FCapacity; }
  // Drops the records; the room held stays.
  void Clear();
  // Makes this table an exact copy of hash, with room for exactly its records.
  void Assign(const TStrAttrHash& hash);

 private:
  int IndexOf(std::string_view key) const;
  void SetCapacity(int newCapacity);
  void Grow();

  std::unique_ptr<TAttrRec[]> FList;
  int FCount = 0;
  int FCapacity = 0;
};

// Replaces &, <, > and " by their entity references; stops at the first character with code 0.
UnicodeString EncodeEntities(std::u16string_view s);
// The 8-bit form of EncodeEntities, byte for byte the same for the ASCII characters it touches.
AnsiString EncodeEntities8(std::string_view s);
// Resolves &amp; &lt; &gt; &quot; &nbsp; and &#n; (n at most 127); anything else stays as written.
AnsiString DecodeEntities(std::string_view s);

enum TWriteXMLOptionType {
  wxoUseDefComment,
  wxoWriteXMLHeader,
  wxoWriteEmptyAttributes,
  wxoCloseInvalidTags,
  wxoWriteSelf
};
using TWriteXMLOptions = TSet<TWriteXMLOptionType>;

// The option set every caller of the system passes.
inline constexpr TWriteXMLOptions kStandardWriteOptions{wxoUseDefComment, wxoWriteXMLHeader, wxoCloseInvalidTags};

// The library's comment line and the value that marks it when read back.
inline constexpr std::string_view kLibraryCommentLine = "<!-- created by Zantrel XML package -->";
inline constexpr std::string_view kLibraryCommentText = "created by Zantrel XML package";

// A node of the tree: an element or a comment.
class TxmlNode {
 public:
  // A valid root when parent is null; otherwise a not-yet-valid node appended to parent's children,
  // which then own it.
  explicit TxmlNode(TxmlNode* parent = nullptr);
  TxmlNode(const TxmlNode&) = delete;
  TxmlNode& operator=(const TxmlNode&) = delete;
  // Destroys the subtree and the attribute table; does not detach from the parent.
  virtual ~TxmlNode();

  // Destroys all children with their subtrees; name, value, attributes and flags stay.
  void Clear();
  int Count() const { return static_cast<int>(FNodes.size()); }
  // The child at index; null at or beyond Count; raises EListError for a negative index.
  TxmlNode* GetNodes(int index) const;

  const AnsiString& GetName() const { return FName; }
  void SetName(AnsiString name) { FName = std::move(name); }
  // The text, prepared (entities resolved, trimmed) on first read.
  const AnsiString& GetValue();
  // Stores the text as given; the prepared flag is not touched.
  void SetValue(AnsiString value) { FValue = std::move(value); }
  // The text as it stands, without preparing the node.
  const AnsiString& RawValue() const { return FValue; }
  TxmlNodeType GetNodeType() const { return FNodeType; }
  void SetNodeType(TxmlNodeType type) { FNodeType = type; }
  TxmlNode* GetParent() const { return FParent; }
  bool GetValid() const { return FValid; }
  bool GetPrepared() const { return FPrepared; }
  int GetLineNumber() const { return FLineNumber; }
  // The attribute table, or null while the node has none.
  TStrAttrHash* GetAttrTable() const { return FAttr.get(); }
  // The attribute table, created empty on first use.
  TStrAttrHash& EnsureAttrTable();
  // The children in document order (owned by this node).
  const std::vector<TxmlNode*>& Children() const { return FNodes; }

  // Resolves entities in and trims the text and the attribute values, once.
  void Prepare();

  // Replaces the children with the content of a file; a missing file changes nothing.
  void LoadFromFile(std::u16string_view fileName, std::string_view encoding = {});

  // Writes the file form of this subtree to the stream at its position.
  void SaveToStream(TStream& stream, std::string_view encoding, TWriteXMLOptions options);
  // Replaces the file durably and atomically with the file form; raises EFCreateError and leaves
  // the old file untouched on failure.
  void SaveToFile(std::u16string_view fileName, std::string_view encoding, TWriteXMLOptions options);
  // Appends this node's lines as UTF-16 text, this node at indentation level `level` (4 spaces each).
  void SaveToStrings(TStringList& list, int level, TWriteXMLOptions options);

 private:
  friend class TxmlParser;
  friend class TxmlWriter;

  // The file form as bytes.
  std::string SaveToBytes(std::string_view encoding, TWriteXMLOptions options);

  bool FPrepared = false;
  AnsiString FValue;
  AnsiString FName;
  TxmlNodeType FNodeType = xnText;
  TxmlNode* FParent = nullptr;
  bool FValid = true;
  int FLineNumber = -1;
  std::vector<TxmlNode*> FNodes;  // owned
  std::unique_ptr<TStrAttrHash> FAttr;
};

using TxmlNodePtr = std::unique_ptr<TxmlNode>;

// A growable byte buffer in which the reader assembles its words.
class TBufferedString {
 public:
  // Room for bufferSize bytes (16384 when 0); the same amount is the growth step.
  explicit TBufferedString(int bufferSize = 0);

  // Empties the content, keeping the room; yields the buffer itself.
  TBufferedString& Clear() {
    FPosition = 0;
    return *this;
  }
  void WriteChar(char c) {
    if (FPosition == FString.size()) GrowBy(1);
    FString[FPosition++] = c;
  }
  void WriteString(std::string_view s) { WriteBuf(s.data(), s.size()); }
  void CopyBuf(const TBufferedString& source) { WriteBuf(source.FString.data(), source.FPosition); }
  bool IsChar(char c) const { return FPosition == 1 && FString[0] == c; }
  bool IsString(std::string_view s) const { return View() == s; }
  bool IsEmpty() const { return FPosition == 0; }
  // A copy of the content.
  AnsiString GetData() const { return AnsiString(View()); }
  std::string_view View() const { return {FString.data(), FPosition}; }
  int GetBuffer() const { return FBuffer; }
  void SetBuffer(int buffer) { FBuffer = buffer > 0 ? buffer : FBuffer; }
  size_t Room() const { return FString.size(); }

 private:
  friend class TxmlParser;
  size_t WriteBuf(const char* data, size_t length);
  void GrowBy(size_t needed);

  std::string FString;  // its size is the room held
  size_t FPosition = 0;
  int FBuffer;
};

enum TxmlTokenType { xtTag, xtEndTag, xtComment, xtText, xtNone };

struct TxmlToken {
  TxmlTokenType TokenType = xtNone;
  AnsiString Value;
  TStrAttrHash* Attr = nullptr;  // the parser's current table, not owned
};

// The forgiving reader: every byte sequence yields a tree.
class TxmlParser {
 public:
  // Reads under root; without one, makes a root named "Root" that TakeRoot hands over.
  explicit TxmlParser(TxmlNode* root = nullptr);
  TxmlParser(const TxmlParser&) = delete;
  TxmlParser& operator=(const TxmlParser&) = delete;
  ~TxmlParser();

  TxmlNode* GetRoot() const { return FRoot; }
  // Hands over the root the parser made itself (null when the root was given).
  TxmlNodePtr TakeRoot() { return std::move(FOwnedRoot); }
  const AnsiString& GetEncoding() const { return FEncoding; }

  // Reads from the stream's position to its end (the stream is left after the last byte used).
  void LoadFromStream(TStream& stream);
  // Reads a whole file; a missing file changes nothing. Raises EFOpenError for an unreadable file.
  void LoadFromFile(std::u16string_view fileName);
  // Reads bytes already in memory, as LoadFromStream would read them from a stream; yields the
  // number of bytes consumed.
  size_t LoadFromBuffer(std::string_view bytes);
  // Writes the root with no encoding and the standard options.
  void SaveToFile(std::u16string_view fileName);

  // Reads the next token; exposed for tests of the tokenizer.
  void GetToken(TxmlToken& token);
  // Starts tokenizing bytes without building a tree (for GetToken).
  void BeginTokens(std::string_view bytes);

 private:
  bool ReadChar();
  // The words below are views into the parser's work buffers, good until the same routine runs again.
  std::string_view ReadWord();
  std::string_view ReadName();
  std::string_view ReadQuoted();
  void ReadAttributes(TStrAttrHash* table);
  std::string_view ReadComment();
  void Parse();
  // Appends bytes to `buffer` while they are not in `stops`, starting with the current byte; leaves
  // the first stop byte current. Yields false when the input ended first.
  bool CopyRun(TBufferedString& buffer, const bool* stops);

  AnsiString FEncoding;
  TBufferedString FStrings[5];
  TxmlNode* FRoot;
  TxmlNodePtr FOwnedRoot;
  const char* FCur = nullptr;  // next byte to read
  const char* FEnd = nullptr;
  const char* FBegin = nullptr;
  char FLastChar = 0;
  bool FEOF = true;
  AnsiString FPrevWord;
  std::unique_ptr<TStrAttrHash> FCurAttrHash;
  AnsiString FComment;
};

// Reads a file into a new tree whose root is named "Root" (empty for a missing file).
TxmlNodePtr LoadXMLFile(std::u16string_view fileName);

}  // namespace td
