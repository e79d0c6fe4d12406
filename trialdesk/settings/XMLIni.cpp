#include "trialdesk/settings/XMLIni.h"

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/FileLock.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/xml/DelimitedWords.h"
#include "trialdesk/xml/XMLImpl.h"

namespace td {

namespace {

constexpr TCharSet kKeyDelimiters{'\\'};
constexpr TCharSet kAttrSeparator{'='};

bool IsRelative(std::u16string_view key) {
  return !key.empty() && key.front() == u'\\';
}

// True when node lies strictly below ancestor.
bool IsBelow(const TxmlNode* node, const TxmlNode* ancestor) {
  for (const TxmlNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent())
    if (parent == ancestor) return true;
  return false;
}

// True when freeing what lies below node (node too when withNode) frees candidate.
bool Frees(const TxmlNode& node, bool withNode, const TxmlNode* candidate) {
  return IsBelow(candidate, &node) || (withNode && candidate == &node);
}

}  // namespace

// ---- Construction ----

TXMLIni::TXMLIni(std::u16string_view fileName) {
  AssignFileName(UnicodeString(fileName));
}

TXMLIni::TXMLIni(TStream& stream) : FStream(&stream) {
  TxmlParser parser;
  parser.LoadFromStream(stream);
  UseDocument(std::make_shared<TIniDocument>(parser.TakeRoot()));
}

TXMLIni::TXMLIni(IXMLIni* other) {
  if (!other) throw Exception("No settings store to share");
  // Only a store of this class can hand over a counted hold on its document.
  const auto* owner = dynamic_cast<const TXMLIni*>(other);
  if (!owner) throw Exception("Interface not supported");
  FDocument.Reset(owner->FDocument.Shared());
  TComPtr<IXMLNode> root;
  OleCheck(other->GetRoot(root.Put()));
  FRoot = TxmlNodeOf(root.Get());
  TComPtr<IXMLNode> current;
  OleCheck(other->GetCurrent(current.Put()));
  FNode = TxmlNodeOf(current.Get());
  TBStr fileName;
  OleCheck(other->GetFileName(fileName.Put()));
  FFileName = fileName.ToString();
  FFilePath = owner->FFilePath;
}

TXMLIni::TXMLIni(TxmlNode* node) : FRoot(node) {
  if (node) FDocument.Reset(std::make_shared<TIniDocument>(*node));
}

// ---- Documents ----

void TXMLIni::UseDocument(std::shared_ptr<TIniDocument> document) {
  FBookmarks.Clear();
  FDocument.Reset(std::move(document));
  FRoot = &FDocument->Top();
  FNode = FRoot;
}

void TXMLIni::AssignFileName(const UnicodeString& value) {
  if (!FFileName.empty() || FStream) FlushDocument();
  if (value == FFileName) return;
  // A relative name stays the file it named now, wherever the working folder goes later.
  LoadFile(value, AbsoluteFileName(value));
}

void TXMLIni::LoadFile(const UnicodeString& fileName, const UnicodeString& path) {
  // Loaded before anything is replaced: an unreadable file leaves the store as it was.
  TReadReport report;
  TxmlNodePtr document = LoadXMLFile(path, &report);
  FStream = nullptr;
  FFileName = fileName;
  FFilePath = path;
  UseDocument(std::make_shared<TIniDocument>(std::move(document)));
  // A save would cut what the reader did not see, or lose what the tree cannot hold.
  FDocument->SetKeepOriginal(report.StoppedBeforeEnd || report.Dropped);
}

bool TXMLIni::FlushDocument() noexcept {
  try {
    WriteDocument();
    SetErrorInfo(0, nullptr);  // no reason left over from an earlier failure
    return true;
  } catch (...) {
    // The call succeeds with false, but the caller learns why as from a failed one.
    (void)DescribeCurrentException(S_OK, uuidof<IXMLIni>(), kErrorSource);
    return false;
  }
}

void TXMLIni::WriteDocument() {
  if (FReadOnly) throw IniException("The settings store is read-only");
  if (FStream) {
    RootNode().SaveToStream(*FStream, {}, kStandardWriteOptions);
    return;
  }
  if (FFilePath.empty()) throw IniException("The settings store has no file");
  ForceDirectories(RemoveTrailingDelimiter(ExtractFilePath(FFilePath)));
  const TFileLock lock(FFilePath);
  if (FDocument && FDocument->KeepOriginal()) {
    CopyFileAtomically(FFilePath, FFilePath + u".bak");
    FDocument->SetKeepOriginal(false);
  }
  // Written to a sibling file and renamed over the old one: a failure leaves the old file intact.
  RootNode().SaveToFile(FFilePath, {}, kStandardWriteOptions);
}

// ---- Keys ----

TxmlNode& TXMLIni::RootNode() const {
  if (!FRoot) throw IniException("The settings store has no document");
  return *FRoot;
}

TxmlNode& TXMLIni::CurrentNode() const {
  if (!FNode) throw IniException("Open key before writing");
  return *FNode;
}

TxmlNode& TXMLIni::OpenedKey() const {
  if (!FNode || FNode == FRoot) throw IniException("Open key before writing");
  return *FNode;
}

TxmlNode* TXMLIni::ChildKey(TxmlNode& parent, std::string_view name) {
  return name.empty() ? &parent : FKeyIndex.FirstChild(parent, name);
}

TxmlNode* TXMLIni::PathStart(std::u16string_view key) const {
  return IsRelative(key) ? FNode : FRoot;
}

bool TXMLIni::WalkKey(TxmlNode* start, std::u16string_view key, bool canCreate, int32_t index,
                      TxmlNode** firstCreated) {
  FNode = start;
  TWordReader<char16_t> segments(key, kKeyDelimiters);
  std::u16string_view next;
  for (bool more = segments.Next(next); more;) {
    TxmlNode& parent = CurrentNode();
    const AnsiString segment = Narrow(next);
    more = segments.Next(next);
    int position = index;
    TxmlNode* child = more || index == -1 ? ChildKey(parent, segment) : parent.FindNode(segment, position);
    if (!child) {
      if (!canCreate) {
        FNode = nullptr;
        return false;
      }
      child = parent.Add();
      child->SetName(segment);
      if (firstCreated && !*firstCreated) *firstCreated = child;
    }
    FNode = child;
  }
  return true;
}

bool TXMLIni::OpenKeyPath(std::u16string_view key, bool canCreate, int32_t index) {
  return WalkKey(PathStart(key), key, canCreate, index);
}

bool TXMLIni::OpenKeyWithAttr(std::u16string_view key, std::u16string_view attr, bool canCreate) {
  TxmlNode* const start = PathStart(key);
  FNode = start;
  TWordReader<char16_t> segments(key, kKeyDelimiters);
  std::u16string_view next;
  for (bool more = segments.Next(next); more;) {
    TxmlNode& parent = CurrentNode();
    const AnsiString segment = Narrow(next);
    more = segments.Next(next);
    // The conditions stay in UTF-16, as the value of a key created below is stored.
    FNode = more ? ChildKey(parent, segment) : parent.FindNode(segment, attr);
    if (!FNode) break;
  }
  if (FNode || !canCreate) return FNode != nullptr;

  const UnicodeString path = RemoveTrailingDelimiter(key);
  const size_t cut = path.find_last_of(u"\\:");
  const UnicodeString name = cut == UnicodeString::npos ? path : path.substr(cut + 1);
  if (name.empty()) return false;
  const std::u16string_view parentPath =
      std::u16string_view(path).substr(0, cut == UnicodeString::npos ? 0 : cut + 1);
  // A relative parent path starts at the key that was current when the call began.
  if (!WalkKey(IsRelative(parentPath) ? start : FRoot, parentPath, true, -1)) return false;
  TxmlNode* created = CurrentNode().Add();
  created->SetName(Narrow(name));
  FNode = created;
  created->SetValues(Narrow(DelimitedWord(attr, 1, kAttrSeparator)), DelimitedWord(attr, 2, kAttrSeparator));
  return true;
}

bool TXMLIni::FindKeyPath(std::u16string_view key) {
  FNode = PathStart(key);
  TWordReader<char16_t> segments(key, kKeyDelimiters);
  for (std::u16string_view segment; segments.Next(segment);) {
    TxmlNode* child = ChildKey(CurrentNode(), Narrow(segment));
    if (!child) return false;
    FNode = child;
  }
  return true;
}

TxmlNode* TXMLIni::MoveKeyPath(std::u16string_view src, std::u16string_view dst) {
  TxmlNode* const before = FNode;
  TxmlNode* createdForSource = nullptr;
  TxmlNode* createdForDest = nullptr;
  const auto takeBack = [&] {
    for (TxmlNode* created : {createdForDest, createdForSource})
      if (created) created->GetParent()->Delete(created);
    FNode = before;
  };
  TxmlNode* source = nullptr;
  TxmlNode* dest = nullptr;
  try {
    WalkKey(PathStart(src), src, true, -1, &createdForSource);
    source = FNode;
    WalkKey(PathStart(dst), dst, true, -1, &createdForDest);
    dest = FNode;
    // Clearing the destination must not free the source or the root, and the source needs a parent
    // to hand over.
    const bool movable = dest && dest != FRoot && source && source != FRoot && source->GetParent() &&
                         !IsBelow(source, dest) && !IsBelow(FRoot, dest);
    if (!movable)
      throw IniException(dest == FRoot ? "Open key before writing" : "Cannot move a key into itself");
    ClearKey(*dest);
  } catch (...) {
    // Not a boundary: the keys made on the way are taken back, so that nothing has changed, and the
    // error goes on to the call's own.
    takeBack();
    throw;
  }
  dest->SetParent(source->GetParent());
  const AnsiString destName(dest->GetName());
  dest->SetName(source->GetName());
  source->SetName(destName);
  return dest;
}

void TXMLIni::PrepareToFree(TxmlNode& node, bool withNode) {
  if (Frees(node, withNode, FRoot)) throw IniException("The key holds the store's root");
  if (!FDocument) {
    Forget(node, withNode);
    return;
  }
  if (FDocument->UsedByOthers(node, withNode, *this))
    throw IniException("The key is in use by another settings store");
  FDocument->Forget(node, withNode);
}

bool TXMLIni::StandsIn(const TxmlNode& node, bool withNode) const {
  return Frees(node, withNode, FRoot) || Frees(node, withNode, FNode);
}

void TXMLIni::Forget(const TxmlNode& node, bool withNode) {
  FBookmarks.ForgetBelow(node, withNode);
}

void TXMLIni::ClearKey(TxmlNode& key) {
  PrepareToFree(key, false);
  if (TStrAttrHash* values = key.GetAttrTable()) values->Clear();
  key.Clear();
}

// ---- IXMLIni: properties ----

HRESULT TXMLIni::SetFileName(BSTR value) {
  return Guarded([&] { AssignFileName(BStrToString(value)); });
}

HRESULT TXMLIni::GetFileName(BSTR* result) {
  return Guarded(result, [&] { return TBStr(FFileName).Detach(); });
}

HRESULT TXMLIni::GetReadOnly(bool* result) {
  return Guarded(result, [&] { return FReadOnly; });
}

HRESULT TXMLIni::SetReadOnly(bool value) {
  return Guarded([&] { FReadOnly = value; });
}

HRESULT TXMLIni::SetKeyNode(IXMLNode* value) {
  return Guarded([&] { FNode = TxmlNodeOf(value); });
}

HRESULT TXMLIni::GetKeyNode(IXMLNode** result) {
  return Guarded(result, [&] { return WrapNode(FNode).Detach(); });
}

HRESULT TXMLIni::GetCurrent(IXMLNode** result) {
  return GetKeyNode(result);
}

HRESULT TXMLIni::GetRoot(IXMLNode** result) {
  return Guarded(result, [&] { return WrapNode(FRoot).Detach(); });
}

HRESULT TXMLIni::SetRoot(IXMLNode* value) {
  return Guarded([&] { FRoot = TxmlNodeOf(value); });
}

// ---- IXMLIni: keys and sections ----

HRESULT TXMLIni::GetBookmark(int32_t* result) {
  return Guarded(result, [&] { return FBookmarks.Get(FNode); });
}

HRESULT TXMLIni::SetBookmark(int32_t value) {
  return Guarded([&] {
    FNode = value == 0 ? nullptr : FBookmarks.Resolve(value, FRoot);
    if (value != 0 && !FNode) throw IniException("The bookmarked key no longer exists");
  });
}

HRESULT TXMLIni::SectionClear() {
  return Guarded([&] { ClearKey(OpenedKey()); });
}

HRESULT TXMLIni::SectionDelete() {
  return Guarded([&] {
    TxmlNode& key = OpenedKey();
    TxmlNode* parent = key.GetParent();
    if (!parent) throw IniException("The key has no parent");
    PrepareToFree(key, true);
    FNode = nullptr;
    parent->Delete(&key);
  });
}

HRESULT TXMLIni::SectionCount(int32_t* result) {
  return Guarded(result, [&] {
    const TStrAttrHash* values = FNode ? FNode->GetAttrTable() : nullptr;
    return values ? values->Count() : 0;
  });
}

HRESULT TXMLIni::Flush(bool* result) {
  return Guarded(result, [&] { return FlushDocument(); });
}

HRESULT TXMLIni::Reload() {
  return Guarded([&] { LoadFile(UnicodeString(FFileName), UnicodeString(FFilePath)); });
}

HRESULT TXMLIni::Check(bool* result) {
  return Guarded(result, [&] {
    bool sound = false;
    OleCheck(RootNode().Check(&sound));
    return sound;
  });
}

HRESULT TXMLIni::AddItem(int32_t) {
  return Guarded([] { throw Exception("not implemented"); });
}

HRESULT TXMLIni::MergeFileName(int32_t) {
  return Guarded([&] { (void)LoadXMLFile(FFilePath); });
}

HRESULT TXMLIni::Sort(int32_t) {
  return S_OK;
}

HRESULT TXMLIni::InterfaceSupportsErrorInfo(REFIID iid) {
  return iid == uuidof<IXMLIni>() ? S_OK : S_FALSE;
}

HRESULT TXMLIni::FindKey(BSTR key, bool* result) {
  return Guarded(result, [&] { return FindKeyPath(Arg(key)); });
}

HRESULT TXMLIni::OpenKey(BSTR key, bool canCreate, int32_t index, bool* result) {
  return Guarded(result, [&] { return OpenKeyPath(Arg(key), canCreate, index); });
}

HRESULT TXMLIni::OpenKey(BSTR key, BSTR attr, bool canCreate, bool* result) {
  return Guarded(result, [&] { return OpenKeyWithAttr(Arg(key), Arg(attr), canCreate); });
}

HRESULT TXMLIni::MoveKey(BSTR src, BSTR dst, IXMLNode** result) {
  return Guarded(result, [&] { return WrapNode(MoveKeyPath(Arg(src), Arg(dst))).Detach(); });
}

}  // namespace td
