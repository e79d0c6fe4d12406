// The XML document library: the node tree with its attribute tables, the forgiving reader and the
// indented writer.
//
// Ownership: a root node belongs to whoever made it (a std::unique_ptr, or a store); every node owns
// its children and its attribute table. Clear, the delete and remove operations, Assign and WriteList
// (which clear first) and destroying a node free the nodes below it: references to those nodes, node-list
// entries naming them, and attribute-record pointers into their tables, are invalid afterwards. Merge,
// AddFile and SetParent move nodes: references to them stay valid. Adding attributes may move a table's
// records, so a record pointer is only good until the next change of the same table.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/com/HResult.h"
#include "trialdesk/platform/Classes.h"
#include "trialdesk/platform/DateUtils.h"
#include "trialdesk/platform/Sets.h"
#include "trialdesk/platform/SysUtils.h"

namespace td {

class TxmlNode;
struct TxmlNodeFields;
struct TNodeAccess;
class TAttrTable;
using TxmlNodePtr = std::unique_ptr<TxmlNode>;
class TNameMatcher;
// The node lists and enumerators live in xml/xXMLLists.h, which callers of List and GetEnumerator
// include: the tree itself needs no COM.
template <typename T>
class TComPtr;
struct IxmlNodeList;
class TxmlNodeEnumerator;

enum TxmlNodeType : uint8_t { xnText, xnComment };

// One attribute: the key as written and its value. A record lives in its table, whose layout is the
// library's own; a record pointer is good until the next change of the same table.
class TAttrRec {
 public:
  std::string_view Name() const;
  std::u16string_view Value() const;
  void SetName(std::string_view name);
  void SetValue(std::u16string_view value);

 protected:
  TAttrRec() = default;
  TAttrRec(const TAttrRec&) = default;
  TAttrRec& operator=(const TAttrRec&) = default;
  ~TAttrRec() = default;
};
using PAttrRec = TAttrRec*;

// The attribute table: a growable array searched front to back; records keep their insertion order
// and keys may repeat (lookups see the first). The name is the design's and stays: nothing is hashed.
// Tables exist only inside nodes (GetAttrTable, EnsureAttrTable); IAttributeList (xml/xXMLIntf.h) is
// the counted view over one.
class TStrAttrHash {
 public:
  TStrAttrHash(const TStrAttrHash&) = delete;
  TStrAttrHash& operator=(const TStrAttrHash&) = delete;

  // Appends a record, never looking for an existing key.
  void Add(std::string_view key, std::u16string_view value);
  // Replaces the value of the first record whose key matches (its key unchanged), else adds.
  void Put(std::string_view key, std::u16string_view value);
  // The value of the first matching record; empty text when none matches.
  UnicodeString Get(std::string_view key) const;
  // The first matching record, or null.
  PAttrRec GetAttr(std::string_view key);
  const TAttrRec* GetAttr(std::string_view key) const;
  // The record at index; raises EListError outside 0 to Count - 1.
  PAttrRec GetItem(int index);
  const TAttrRec* GetItem(int index) const;
  int Count() const;
  // The number of records room is held for.
  int Capacity() const;
  // Drops the records; the room held stays.
  void Clear();
  // Makes this table an exact copy of hash, with room for exactly its records.
  void Assign(const TStrAttrHash& hash);
  // The room after one growth step from room: a quarter more above 64, 16 more above 8, else 4 more.
  static int GrownRoom(int room) { return room + (room > 64 ? room / 4 : room > 8 ? 16 : 4); }

 protected:
  TStrAttrHash() = default;
  ~TStrAttrHash() = default;
};

// Replaces &, <, > and " by their entity references; stops at the first character with code 0.
UnicodeString EncodeEntities(std::u16string_view s);
// The 8-bit form of EncodeEntities, byte for byte the same for the ASCII characters it touches.
AnsiString EncodeEntities8(std::string_view s);
// Appends s with its entity references to out; yields false when it stopped at a character with code 0.
bool AppendEncodedEntities(AnsiString& out, std::string_view s);
bool AppendEncodedEntities(UnicodeString& out, std::u16string_view s);
// Resolves &amp; &lt; &gt; &quot; &apos; &nbsp; and &#n; (n at most 127 by its low byte, above 127 where
// the system code page holds the character, as the bytes that page writes for it); anything else stays
// as written.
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
inline constexpr TWriteXMLOptions kStandardWriteOptions{wxoUseDefComment, wxoWriteXMLHeader,
                                                        wxoCloseInvalidTags};

// The library's comment line and the value that marks it when read back.
inline constexpr std::string_view kLibraryCommentLine = "<!-- created by Zantrel XML package -->";
inline constexpr std::string_view kLibraryCommentText = "created by Zantrel XML package";

// The size limit of the file form when the caller sets none.
inline constexpr size_t kNoWriteLimit = SIZE_MAX;

enum TFindNodeOptionType { fnRecursive };
// Where FindNode looks: the empty set for direct children only.
using TFindNodeOptions = TSet<TFindNodeOptionType>;

// A count, shared by all trees, of the edits that rename a node or change a child list in any way
// other than appending new children. A cache of the names of a node's children stays exact while the
// count stands still and the list keeps at least the length it had (settings/KeyIndex.h).
class TShapeEdits {
 public:
  static uint64_t Count() { return FCount.load(std::memory_order_relaxed); }
  static void Note() { FCount.fetch_add(1, std::memory_order_relaxed); }

 private:
  static inline std::atomic<uint64_t> FCount{0};
};

// A node of the tree: an element or a comment. This is the node itself, owned by its parent; IXMLNode
// (xml/xXMLIntf.h) is the counted interface over one, and TXMLNodeWrap (xml/XMLImpl.h) the object behind
// that interface, a view that never owns or keeps alive its node.
// A node exists only owned: a root by the TxmlNodePtr that NewRoot (or a copy or a detach) gives, every
// other node by its parent's child list (Add, AddNode, Insert, the reader).
class TxmlNode final {
 public:
  // A valid root of an empty tree.
  static TxmlNodePtr NewRoot();
  TxmlNode(const TxmlNode&) = delete;
  TxmlNode& operator=(const TxmlNode&) = delete;
  // Destroys the subtree and the attribute table; does not detach from the parent. Not virtual, which
  // keeps nodes 8 bytes smaller; the class is final, so a node is always freed as what it is.
  ~TxmlNode();
  // Nodes live in the library's shared pages.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size) noexcept;

  // Destroys all children with their subtrees; name, value, attributes and flags stay.
  void Clear();
  int Count() const;
  // The child at index; null at or beyond Count; raises EListError for a negative index.
  TxmlNode* GetNodes(int index) const;

  // The name and text are views, good until the node's name or text next changes (preparing may change
  // the text).
  std::string_view GetName() const;
  void SetName(std::string_view name);
  // The text, prepared (entities resolved, trimmed) on first read.
  std::string_view GetValue();
  // Stores the text as given; the prepared flag is not touched.
  void SetValue(std::string_view value);
  // The text as it stands, without preparing the node.
  std::string_view RawValue() const;
  TxmlNodeType GetNodeType() const;
  void SetNodeType(TxmlNodeType type);
  TxmlNode* GetParent() const;
  bool GetValid() const;
  bool GetPrepared() const;
  int GetLineNumber() const;
  // The attribute table, or null while the node has none.
  TStrAttrHash* GetAttrTable() const;
  // The attribute table, created empty on first use.
  TStrAttrHash& EnsureAttrTable();
  // The children in document order (owned by this node), good until the child list next changes.
  std::span<TxmlNode* const> Children() const;

  // Resolves entities in and trims the text and the attribute values, once. Attribute values the reader
  // found settled (ASCII without "&" and without characters of code 32 or less at their ends) are what
  // preparing would make of them under a code page that keeps ASCII, and are left untouched there.
  void Prepare();

  // Replaces the children with the content of a file; a missing file changes nothing.
  void LoadFromFile(std::u16string_view fileName, std::string_view encoding = {});

  // Writes the file form of this subtree to the stream at its position. Raises EWriteError, writing
  // nothing, when the file form would pass sizeLimit bytes or memory runs out while building it.
  void SaveToStream(TStream& stream, std::string_view encoding, TWriteXMLOptions options,
                    size_t sizeLimit = kNoWriteLimit);
  // Replaces the file durably and atomically with the file form; raises EFCreateError (or EWriteError,
  // as SaveToStream) and leaves the old file untouched on failure.
  void SaveToFile(std::u16string_view fileName, std::string_view encoding, TWriteXMLOptions options,
                  size_t sizeLimit = kNoWriteLimit);
  // Appends this node's lines as UTF-16 text, this node at indentation level `level` (4 spaces each).
  void SaveToStrings(TStringList& list, int level, TWriteXMLOptions options);

  // ---- Lookup and paths ----
  // Lookups never raise for something missing: they answer null, -1, false or the empty text. Names
  // compare by the name rule unless a declaration says otherwise.

  // The value of the attribute name (empty when absent); prepares the node when it has a table.
  UnicodeString GetValues(std::string_view name);
  // GetValues without the copy: a view into the table, good until the table next changes.
  std::u16string_view ValueView(std::string_view name);
  // Replaces the value of the first attribute name (keeping its key and position), else appends one;
  // creates the table and prepares the node first, so the value is stored exactly as given.
  void SetValues(std::string_view name, std::u16string_view value);
  // True when the node has an attribute name; does not prepare the node.
  bool ValueExists(std::string_view name) const;
  // True when the node's name equals name.
  bool IsName(std::string_view name) const;

  // The first child named nodeName (with fnRecursive: then each child's subtree in turn, children
  // tested before grandchildren); this node itself for an empty nodeName; null when none.
  TxmlNode* FindNode(std::string_view nodeName, TFindNodeOptions options = {});
  // The first child named nodeName after position index, storing its position in index; null (index
  // unchanged) when none. Raises EListError for an index below -1.
  TxmlNode* FindNode(std::string_view nodeName, int& index);
  // The first child whose name equals node's (ASCII rule, ampersands stripped) and whose attributes
  // agree with node's (SameAttributes); null when none or node is null.
  TxmlNode* FindNode(TxmlNode* node, std::string_view attrName);
  // The first child named nodeName (ASCII rule; empty matches only empty names) for which the
  // attribute list attrList holds (MatchAttrList); null when none.
  TxmlNode* FindNode(std::string_view nodeName, std::string_view attrList);
  // The same with the attribute list in UTF-16, so that values outside the code page compare in full.
  TxmlNode* FindNode(std::string_view nodeName, std::u16string_view attrList);
  // FindNode(nodeName) without options.
  TxmlNode* Find(std::string_view nodeName);
  // The first child named nodeName (ASCII rule; empty matches any name) whose attribute attr equals
  // value (ASCII rule, ampersands stripped); null when none.
  TxmlNode* FindNodeByAttr(std::string_view nodeName, std::string_view attr, std::u16string_view value);
  // Like FindNodeByAttr, but the condition is the attribute list attr + "=" + value.
  TxmlNode* FindNodeByAttr2(std::string_view nodeName, std::string_view attr, std::u16string_view value);
  // FindNodeByAttr2 on the children, then on each child's subtree in turn; null when none.
  TxmlNode* FindNodeByAttrRecursive(std::u16string_view nodeName, std::u16string_view attr,
                                    std::u16string_view value);
  // The node at a backslash-separated path below this node, creating missing segments (valid, named
  // by the segment) when create is true; null for a path without segments or a missing segment.
  TxmlNode* GetNode(std::string_view nodePath, bool create);
  // The child named nodeName, appended (not valid) when missing; this node for an empty name.
  TxmlNode* OpenNode(std::string_view nodeName);
  // Below the node reached by all but the last segment of nodePath, the first child named by the last
  // segment (locale text rule; any name when empty) whose attribute attr equals value (ASCII rule);
  // null when none. Creates nothing.
  TxmlNode* GetNodeAttr(std::string_view nodePath, std::string_view attr, std::string_view value);
  // The same with value in UTF-16, compared in full as the attribute stores it.
  TxmlNode* GetNodeAttr(std::string_view nodePath, std::string_view attr, std::u16string_view value);
  // The names from the topmost node down to this one, joined by backslashes.
  AnsiString GetPath() const;
  // The child after / before this one in the parent's list; null without parent or at the end.
  TxmlNode* GetNextSibling() const;
  TxmlNode* GetPrevSibling() const;
  // The position among the parent's children, or with sameName the number of earlier children of the
  // same name (ASCII rule); -1 without parent.
  int Index(bool sameName) const;
  // A snapshot of the children named name (with recurse: all descendants, depth-first pre-order).
  TComPtr<IxmlNodeList> List(std::string_view name, bool recurse);
  // An enumerator over this node's own child list, read live.
  std::unique_ptr<TxmlNodeEnumerator> GetEnumerator();
  // Guarded call: walks the subtree and stores true in *result when it is sound; a damaged child list
  // gives a failure code (E_UNEXPECTED) and leaves *result untouched.
  HRESULT Check(bool* result) noexcept;

  // ---- Tree editing ----
  // Refused operations (a node below itself, a copy into its own subtree, a merge into its own node)
  // raise Exception and change nothing.

  // Appends a new valid child with an empty name.
  TxmlNode* Add();
  // Appends a new child (not valid) named name.
  TxmlNode* Add(std::string_view name);
  // Makes n the last child (a child already stays where it is); yields n. Raises for a null n or when
  // n is this node or one of its ancestors.
  TxmlNode* Add(TxmlNode* n);
  // Makes a node without a parent (a root, a detached node) the last child, which the children then
  // own; yields it. Raises as Add(TxmlNode*) does, and root then still owns the node.
  TxmlNode* Add(TxmlNodePtr&& root);
  // Add(nodeName).
  TxmlNode* AddNode(std::string_view nodeName);
  // Inserts a new valid child with an empty name at index (0 to Count); raises EListError outside.
  TxmlNode* Insert(int index);
  // Destroys the child at index; raises EListError outside 0 to Count - 1.
  void Delete(int index);
  // Destroys the first child named name; nothing when none.
  void Delete(std::string_view name);
  // Destroys node when it is a child of this node; nothing otherwise.
  void Delete(TxmlNode* node);
  // Leaves the parent's list and destroys this node with its subtree. Only for a node with a parent
  // or one made with new; it must not be used afterwards.
  void Remove();
  // Leaves the parent's list and hands this node, with its subtree, to the caller as an owning handle.
  // Only for a node with a parent, or the root of a TxmlNodePtr that the caller releases for it.
  std::unique_ptr<TxmlNode> Detach();
  // Re-parents this node at the end of value's children (null detaches it and hands it to the
  // caller); nothing when value is the parent. Raises when value is this node or a descendant.
  void SetParent(TxmlNode* value);
  // Moves the child at from to position to; raises EListError (order unchanged) when they differ and
  // either lies outside 0 to Count - 1.
  void Move(int from, int to);
  // Copies node (addNode true) or its children (false) into this node, merging same-named elements
  // with an equal "Name" attribute. Raises for a null node or when this node lies in node's subtree.
  void CopyNode(TxmlNode* node, bool addNode);
  // Makes this node a copy of node: its children replaced, name, value and attributes taken (own
  // attributes kept when node has none). Raises for a null node or when this node lies in node's
  // subtree.
  void Assign(TxmlNode* node);
  // Moves node's children without counterpart here and merges the others into their counterparts;
  // nothing for a null node. Raises when node is this node or one of its ancestors.
  void Merge(TxmlNode* node, std::string_view attrName);
  // Merges the content of an XML file; a missing file changes nothing. Reader errors reach the caller.
  void AddFile(std::u16string_view fileName, std::string_view attrName);
  // Has no effect: the order of the children is kept.
  void Sort(std::u16string_view attrName, bool desc);

  // ---- Typed values ----
  // Each value lives in the attribute name; an absent or malformed value reads as the stated default.

  // True for a number other than 0 and for "True" in any case; false otherwise.
  bool GetValueBool(std::string_view name);
  // Stores "1" or "0".
  void SetValueBool(std::string_view name, bool value);
  // The value as a 32-bit integer (decimal or $/x/0x hexadecimal); 0 when malformed or out of range.
  int32_t GetValueInt(std::string_view name);
  // Stores the decimal form.
  void SetValueInt(std::string_view name, int32_t value);
  // The value as a number in the user's locale, else with "." as decimal separator; 0 when neither.
  double GetValueDouble(std::string_view name);
  // Stores the general 15-digit form in the user's locale.
  void SetValueDouble(std::string_view name, double value);
  // The value as "mmddyy", "hh:nn:ss" or both; the current date for a malformed date, 0 for a
  // malformed time.
  TDateTime GetValueDate(std::string_view name);
  // Stores "hh:nn:ss" (no date part), "mmddyy" (no time part) or "mmddyy hh:nn:ss"; raises Exception
  // for a value outside the years 1 to 9999.
  void SetValueDate(std::string_view name, TDateTime value);
  // The set of flags named in the value (bit i for name i of enumNames); def when the value is empty.
  int64_t GetEnumValue(std::string_view name, std::string_view enumNames, int64_t def);
  // Stores "[" + the names of the set bits joined by "," + "]".
  void SetEnumValue(std::string_view name, std::string_view enumNames, int64_t value);
  // The position of the value in enumNames; def when it is not there.
  uint32_t GetOrdValue(std::string_view name, std::string_view enumNames, uint32_t def);
  // Stores the name at position value of enumNames (empty when there is none).
  void SetOrdValue(std::string_view name, std::string_view enumNames, uint32_t value);
  // Appends the value of every child to strings.
  void ReadList(TStringList& strings);
  // Replaces the children by one valid "Item" child per string (at most count strings when count > 0).
  void WriteList(const TStringList& strings, int count);
  // The value with the first line's indentation removed from every line, lines ended by CR LF.
  AnsiString OutDentValue();
  // The attributes as XML attribute text (name="value" separated by blanks); empty without attributes.
  AnsiString AttrText();

 private:
  friend class TxmlParser;
  friend class TxmlWriter;

  // The file form as bytes; out of memory is reported as EWriteError.
  std::string SaveToBytes(std::string_view encoding, TWriteXMLOptions options, size_t sizeLimit);
  std::string WriteFileForm(std::string_view encoding, TWriteXMLOptions options, size_t sizeLimit);

  // Appends copies of node (addNode true) or of its children, never merging.
  void AddCopy(TxmlNode* node, bool addNode);
  // True when node is this node or lies in its subtree.
  bool IsSelfOrAncestorOf(const TxmlNode* node) const;
  // Moves this node to the end of newParent's children without checking for a cycle.
  void Relink(TxmlNode* newParent);
  // Copies source (addNode true) or its children into target, iteratively; with merge, a copy lands on
  // an existing same-named child with an equal "Name" attribute when there is one.
  static void CopyTree(TxmlNode& target, TxmlNode& source, bool addNode, bool merge);
  // Gives target source's value, prepared flag and (when source has one) attribute table.
  static void CopyContent(TxmlNode& target, TxmlNode& source);
  // A detached deep copy of source, taken before an edit that overlaps it.
  static std::unique_ptr<TxmlNode> CloneSubtree(TxmlNode& source);

  // The library's code reaches the fields (their layout is its own) through F() and TNodeAccess, which
  // only it defines.
  friend struct TNodeAccess;
  inline TxmlNode() noexcept;
  inline TxmlNodeFields& F() noexcept;
  inline const TxmlNodeFields& F() const noexcept;
  // A new child at the end of the children, owned by them.
  TxmlNode* AppendChild();

  // The fields' room: two texts, the parent, the child list, the table, the line and three small fields.
  static constexpr size_t kFieldBytes = 5 * sizeof(void*) + 24;
  alignas(void*) std::byte FStorage[kFieldBytes];
};

// ---- Comparison helpers of the lookups ----

// text with each "&" removed; the character after a removed "&" is kept unexamined ("&&" gives "&").
UnicodeString StripAmpersands(std::u16string_view text);
AnsiString StripAmpersands(std::string_view text);
// True when a and b are equal under the ASCII rule after StripAmpersands on both.
bool SameStripped(std::u16string_view a, std::u16string_view b);
bool SameStripped(std::string_view a, std::string_view b);

// True when, for every line "name=value" of attrList, node's attribute name equals value (ASCII rule,
// ampersands stripped); a list without lines always holds.
bool MatchAttrList(TxmlNode& node, std::string_view attrList);
// True when a and b share their table (both have none); else, with attrName, when that attribute agrees
// (ASCII rule, ampersands stripped); else when both tables hold the same attributes in a's order.
bool SameAttributes(TxmlNode& a, TxmlNode& b, std::string_view attrName);

// What a read met that a tree of elements and comments cannot hold, and so left out of the tree.
enum class TDroppedKind {
  None,
  Text,                   // non-blank text before or between child elements, replaced by later text
  CDataSection,           // "<![CDATA[...]]>"
  ProcessingInstruction,  // "<?target ...?>" other than the XML declaration
  DocumentType,           // "<!DOCTYPE ...>"
  Declaration,            // any other "<!...>" that is not a comment
};

// The first thing a read left out, and the line (1-based) where it stands.
struct TDroppedContent {
  TDroppedKind Kind = TDroppedKind::None;
  int Line = 0;
  explicit operator bool() const { return Kind != TDroppedKind::None; }
};

// "text before or between child elements", "a CDATA section", ...; empty for None.
std::string_view DroppedKindText(TDroppedKind kind);

// What reading a file found beside the tree.
struct TReadReport {
  // Reading ended at an empty tag or comment with more than blanks left (TxmlParser::StoppedBeforeEnd).
  bool StoppedBeforeEnd = false;
  // Content the tree does not hold (TxmlParser::DroppedContent).
  TDroppedContent Dropped;
};

class TxmlTokenizer;
class TCodePage;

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
  // The value of the last encoding attribute of a declaration read (kept from load to load).
  const AnsiString& GetEncoding() const;

  // Reads from the stream's position to its end (the stream is left after the last byte used).
  void LoadFromStream(TStream& stream);
  // Reads a whole file; a missing file changes nothing. Raises EFOpenError for a file that exists but
  // cannot be read (a folder, a loop of symbolic links, no permission).
  void LoadFromFile(std::u16string_view fileName);
  // Reads bytes already in memory, as LoadFromStream would read them from a stream; yields the
  // number of bytes consumed.
  size_t LoadFromBuffer(std::string_view bytes);
  // Writes the root with no encoding and the standard options.
  void SaveToFile(std::u16string_view fileName);

  // True when the last read ended at an empty tag or comment ("<!---->", "</ >") with more than blanks
  // left unread: a save of the tree would lose that rest.
  bool StoppedBeforeEnd() const { return FStoppedBeforeEnd; }
  // The first content the last read left out of the tree: a save of the tree would lose it. The tree
  // itself is built exactly as without it.
  TDroppedContent DroppedContent() const;

 private:
  class TOpenElements;
  friend struct TxmlReaderPath;

  void Parse();
  std::unique_ptr<TAttrTable> TakeAttributes();
  // The current node after an end tag naming name.
  TxmlNode* CloseElement(TxmlNode* current, std::string_view name) const;

  TxmlNode* FRoot;
  TxmlNodePtr FOwnedRoot;
  std::unique_ptr<TxmlTokenizer> FTokenizer;
  const TCodePage* FCodePage = nullptr;  // the code page in force while reading
  bool FStoppedBeforeEnd = false;
};

// Reads a file into a new tree whose root is named "Root" (empty for a missing file); report, when given,
// tells what the tree does not hold of the file.
TxmlNodePtr LoadXMLFile(std::u16string_view fileName, TReadReport* report = nullptr);

}  // namespace td
