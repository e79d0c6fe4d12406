// libFuzzer entry point for the settings store and the node views: the input is decoded into a sequence
// of calls on up to two stores (one may share the other's document), run on the real stores and on the
// model of fuzz/SettingsModel.h, with the files in a private temporary folder. The first difference
// aborts with a message that names it. Calls whose outcome is left open are only required to return a
// result code, and the model then takes over what the store did.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/SettingsModel.h"
#include "tests/support/TempDir.h"
#include "trialdesk/com/OleAuto.h"
#include "trialdesk/platform/FormatSettings.h"
#include "trialdesk/settings/XMLIni.h"
#include "trialdesk/xml/XMLImpl.h"

namespace td::fuzz {

namespace {

// Bounds the time one input can take, since every call is followed by a check of both stores.
constexpr size_t kMaxCalls = 256;

std::string gCall;  // the call being checked, for the message of a mismatch

// Aborting, rather than throwing, makes libFuzzer keep the input as a crash, and no catch block on
// the way can swallow the difference.
[[noreturn]] void Mismatch(const std::string& what) {
  std::fprintf(stderr, "settings fuzzer: %s: %s\n", gCall.c_str(), what.c_str());
  std::abort();
}

void Expect(bool condition, const std::string& what) {
  if (!condition) Mismatch(what);
}

void ExpectText(std::u16string_view store, std::u16string_view model, const std::string& what) {
  if (store != model) Mismatch(what + ": store \"" + ToUtf8(store) + "\", model \"" + ToUtf8(model) + "\"");
}

// Both sides must have the same type, hence the casts at the callers. A bool is printed as 0 or 1.
template <typename T>
void ExpectSame(T store, T model, const std::string& what) {
  if (store != model)
    Mismatch(what + ": store " + std::to_string(store) + ", model " + std::to_string(model));
}

// ---- What the input asks for ----

constexpr std::array<std::u16string_view, 9> kKeyNames{u"a", u"A", u"b",     u"Item", u"item",
                                                       u"é", u"É", u"Files", u"k1"};
// Names that differ only in letter case, ASCII and accented, stand side by side so that lookups
// meet the name rule of SameName.
constexpr std::array<std::u16string_view, 7> kValueNames{u"v", u"V", u"w", u"é", u"É", u"Name", u"Item"};
// Covers the edges of the readers: padded text, truth words, number forms on both sides of the
// 32-bit limits, characters XML must escape, and bracketed lists. A byte picks by its remainder,
// so changing a pool's size or order changes what existing corpus files mean.
constexpr std::array<std::u16string_view, 28> kValues{u"",
                                                      u"x",
                                                      u" padded ",
                                                      u"True",
                                                      u"TRUE",
                                                      u"1",
                                                      u"yes",
                                                      u"12",
                                                      u" 12",
                                                      u"12 ",
                                                      u"0x1F",
                                                      u"$1F",
                                                      u"X1f",
                                                      u"-7",
                                                      u"+7",
                                                      u"2147483648",
                                                      u"-2147483648",
                                                      u"a&b",
                                                      u"<q \"x\">",
                                                      u"it's",
                                                      u"é",
                                                      u"Жи 設定",
                                                      u"&amp;",
                                                      u"&#233;",
                                                      u"[1,2,3,4]",
                                                      u"[10, 20]",
                                                      u"x=y",
                                                      u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"};
constexpr std::array<std::u16string_view, 6> kLines{u"a", u" b ", u"é x", u"", u"Жи", u"line 2"};
constexpr std::array<std::u16string_view, 3> kLineBreaks{u"\r\n", u"\n", u"\r"};
// The negative numbers of 10 digits are 11 characters long, which matters to the 10-character rule
// for rectangles in RectAndPoint.
constexpr std::array<int32_t, 9> kNumbers{0, 1, -1, 12, 31, INT32_MAX, INT32_MIN, 1000000000, -1000000000};

// Decodes the input byte by byte. Past the end each read gives 0, so any input decodes to complete
// calls and no caller has to check for a short one.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  bool Done() const { return FPos >= FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  // count must be from 1 to 256: zero would divide by zero, and choices past 256 could not be
  // reached by one byte.
  size_t Pick(size_t count) { return Byte() % count; }
  template <typename T, size_t N>
  T From(const std::array<T, N>& pool) {
    return pool[Pick(N)];
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// A key path as the store gets it, and its segments as the model walks them.
struct TPath {
  // Text goes to the store unchanged; the model uses only the other two, apart from
  // WalkWithCondition, which also cuts Text to find a missing key's name.
  UnicodeString Text;
  // True for a path that starts with a backslash: it starts at the current key, any other path at
  // the root.
  bool Relative = false;
  std::vector<UnicodeString> Segments;
};

TPath ParsePath(std::u16string_view text) {
  TPath path{UnicodeString(text), !text.empty() && text.front() == u'\\', {}};
  // The last segment ends at text.size(), which sets start one past it and ends the loop; an empty
  // text takes one round and adds nothing.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(u'\\', start), text.size());
    if (end > start) path.Segments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

// One shape byte: relative, trailing backslash, doubled backslashes, up to three segments.
TPath ReadPath(TInput& in) {
  // Bit 0 makes the path relative, bit 1 adds the trailing backslash, bit 2 doubles the others,
  // and bits 3 and 4 hold the segment count. Shape 21 is 16 + 4 + 1: a relative path with doubled
  // backslashes and two segments, such as \\a\\b.
  const uint8_t shape = in.Byte();
  const bool doubled = (shape & 4) != 0;
  UnicodeString text = (shape & 1) ? (doubled ? u"\\\\" : u"\\") : u"";
  const size_t count = (shape >> 3) & 3;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += doubled ? u"\\\\" : u"\\";
    text += in.From(kKeyNames);
  }
  if (shape & 2) text += u"\\";
  return ParsePath(text);
}

// An attribute condition "name=value", or none.
struct TCondition {
  // The store gets Text, the model the two parts. All three are empty when there is no condition.
  UnicodeString Text;
  UnicodeString Name;
  UnicodeString Value;
};

TCondition ReadCondition(TInput& in) {
  // One choice more than the pool has values: the last one stands for no condition.
  const size_t value = in.Pick(kValues.size() + 1);
  if (value == kValues.size()) return {};
  UnicodeString text(kValues[value]);
  if (text.find(u'=') != UnicodeString::npos) text.clear();  // "=" separates the name from the value
  const UnicodeString name(in.From(kValueNames));
  return {name + u"=" + text, name, text};
}

// Up to four lines, with a break between them and perhaps one at the end. An empty line between
// "\r" and "\n" leaves the two side by side, where they count as a single break.
UnicodeString ReadLines(TInput& in) {
  UnicodeString text;
  const size_t count = in.Pick(5);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += in.From(kLineBreaks);
    text += in.From(kLines);
  }
  if (in.Flag()) text += in.From(kLineBreaks);
  return text;
}

// "a\n\nb" gives three lines, the middle one empty, but "a\n" gives one: text after the last break
// counts only when there is some.
std::vector<UnicodeString> SplitAtLineBreaks(std::u16string_view text) {
  std::vector<UnicodeString> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skips the second half of a "\r\n" pair, which would otherwise add an empty line.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The form in which the store writes rectangles and points: 1 and 2 give [1,2], without blanks.
UnicodeString BracketText(const std::vector<int32_t>& numbers) {
  std::string text = "[";
  for (size_t i = 0; i < numbers.size(); ++i) text += (i ? "," : "") + std::to_string(numbers[i]);
  return FromUtf8(text + "]");
}

// The numbers of a text in the form BracketText writes, when it is one.
std::optional<std::vector<int32_t>> BracketNumbers(std::u16string_view text, size_t count) {
  if (text.size() < 2 || text.front() != u'[' || text.back() != u']') return std::nullopt;
  std::vector<int32_t> numbers;
  text = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < count; ++i) {
    // The last number takes all that is left, commas included. So [1,2,3,4] read as two numbers
    // gives 1 and 0, because "2,3,4" is not a number.
    const size_t comma = i + 1 < count ? text.find(u',') : text.size();
    if (comma == std::u16string_view::npos) return std::nullopt;
    numbers.push_back(TextToInt(text.substr(0, comma), 0));
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return numbers;
}

// ---- The real side ----

BSTR Arg(std::u16string_view text, TBStr&& holder = TBStr()) {
  // The default holder is a temporary of the calling expression, so the string lives until the
  // store call that takes it returns. The result must not be kept beyond that expression.
  holder = TBStr(text);
  return holder.Get();
}

// The call must succeed even when no key is current; callers see that case as a null from
// TxmlNodeOf.
TComPtr<IXMLNode> CurrentView(IXMLIni& store) {
  TComPtr<IXMLNode> view;
  Expect(store.GetCurrent(view.Put()) == S_OK, "GetCurrent fails");
  return view;
}

TComPtr<IXMLNode> RootView(IXMLIni& store) {
  TComPtr<IXMLNode> view;
  Expect(store.GetRoot(view.Put()) == S_OK, "GetRoot fails");
  return view;
}

// The address of the top node identifies a document: two stores share one when their tops are the
// same node.
TxmlNode& TopOf(TxmlNode& node) {
  TxmlNode* top = &node;
  while (top->GetParent()) top = top->GetParent();
  return *top;
}

// The counterpart of the model's function of the same name. Real and model keys have no common
// identity, so they are matched by the child positions that lead to them.
std::vector<size_t> PositionPath(const TxmlNode& node) {
  std::vector<size_t> path;
  for (const TxmlNode* at = &node; at->GetParent(); at = at->GetParent()) {
    const std::span<TxmlNode* const> siblings = at->GetParent()->Children();
    path.push_back(static_cast<size_t>(std::find(siblings.begin(), siblings.end(), at) - siblings.begin()));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// False is a call that succeeds and reports false; Fails is a call whose result code is not S_OK.
enum class TOutcome { False, True, Fails };

// The reported result is compared only on success; after a failure its content is left open.
void ExpectOutcome(HRESULT hr, bool result, TOutcome model) {
  Expect((hr == S_OK) == (model != TOutcome::Fails), "result code " + std::to_string(hr));
  if (hr == S_OK) ExpectSame(result, model == TOutcome::True, "result");
}

// Only S_OK counts as success, so another non-error code such as S_FALSE is taken as a failure.
void ExpectCode(HRESULT hr, bool succeeds) {
  Expect((hr == S_OK) == succeeds,
         "result code " + std::to_string(hr) + (succeeds ? ", success" : ", failure") + " expected");
}

// One store and its model.
struct TSlot {
  TComPtr<IXMLIni> Store;
  TModelStore Model;
  bool Live() const { return Store != nullptr; }
};

// Runs one input. A call method draws its arguments, makes the call on the real store, applies the
// same step to the model and compares the outcomes; CheckSlots then compares where the stores
// stand. Model steps must follow the order of the real calls, because the two stores can share a
// document and files.
class TSession {
 public:
  explicit TSession(TInput& input);
  void Run();

 private:
  using TCall = void (TSession::*)(size_t);
  // The position in this table is the number by which the input names a call, so reordering it
  // changes what existing inputs do.
  static const std::array<std::pair<const char*, TCall>, 25> kCalls;

  IXMLIni& Store(size_t slot) { return *FSlots[slot].Store.Get(); }
  TModelStore& Model(size_t slot) { return FSlots[slot].Model; }
  // The other slot when it holds a store on the same document.
  TSlot* Sharing(size_t slot);
  TModelKeyPtr Held(size_t slot, TModelKey* key);

  // Model steps
  TOutcome Walk(TModelStore& model, const TPath& path, bool canCreate, int32_t index,
                TModelKey** firstCreated = nullptr);
  TOutcome WalkWithCondition(TModelStore& model, const TPath& path, const TCondition& condition,
                             bool canCreate);
  TOutcome Find(TModelStore& model, const TPath& path);
  TOutcome Move(size_t slot, const TPath& src, const TPath& dst);
  // True when the store refuses to free what lies below key (key too when withKey).
  bool FreeRefused(size_t slot, const TModelKey& key, bool withKey);
  bool AnyStoreStandsIn(const TModelKey& key, bool withKey);
  bool Flush(TModelStore& model);
  std::optional<UnicodeString> ReadText(size_t slot, std::u16string_view name);
  void TakeCurrentFromStore(size_t slot);

  // Calls
  void OpenKey(size_t slot);
  void OpenKeyWithCondition(size_t slot);
  void FindKey(size_t slot);
  void MoveKey(size_t slot);
  void SectionClear(size_t slot);
  void SectionDelete(size_t slot);
  void SectionCount(size_t slot);
  void WriteValue(size_t slot);
  void ReadValue(size_t slot);
  void WriteList(size_t slot);
  void ReadList(size_t slot);
  void Bookmark(size_t slot);
  void FlushStore(size_t slot);
  void Reload(size_t slot);
  void SetFileName(size_t slot);
  void NewStore(size_t slot);
  void ShareStore(size_t slot);
  void ReleaseStore(size_t slot);
  void SetKeyNode(size_t slot);
  void SetRoot(size_t slot);
  void ViewRead(size_t slot);
  void ViewWrite(size_t slot);
  void ViewEdit(size_t slot);
  void RectAndPoint(size_t slot);
  void Misc(size_t slot);
  void Verify(size_t slot);

  // Checks
  void CheckSlots();
  void CompareTree(TxmlNode& store, const TModelKey& model);

  TInput& FIn;
  test::TempDir FFolder;  // a fresh folder for the files of one input
  std::array<UnicodeString, TModelFiles::kCount> FNames;
  TModelFiles FFiles;
  // Declared after the folder, so the stores are released before the folder object is destroyed.
  std::array<TSlot, 2> FSlots;
};

// Byte 13 runs SectionCount on slot 1: its low bit gives the slot and 13 >> 1 = 6 the entry,
// counted from 0.
const std::array<std::pair<const char*, TSession::TCall>, 25> TSession::kCalls{{
    {"OpenKey", &TSession::OpenKey},           {"OpenKey with a condition", &TSession::OpenKeyWithCondition},
    {"FindKey", &TSession::FindKey},           {"MoveKey", &TSession::MoveKey},
    {"SectionClear", &TSession::SectionClear}, {"SectionDelete", &TSession::SectionDelete},
    {"SectionCount", &TSession::SectionCount}, {"write a value", &TSession::WriteValue},
    {"read a value", &TSession::ReadValue},    {"WriteList", &TSession::WriteList},
    {"ReadList", &TSession::ReadList},         {"bookmark", &TSession::Bookmark},
    {"Flush", &TSession::FlushStore},          {"Reload", &TSession::Reload},
    {"SetFileName", &TSession::SetFileName},   {"new store", &TSession::NewStore},
    {"shared store", &TSession::ShareStore},   {"release a store", &TSession::ReleaseStore},
    {"SetKeyNode", &TSession::SetKeyNode},     {"SetRoot", &TSession::SetRoot},
    {"node view read", &TSession::ViewRead},   {"node view write", &TSession::ViewWrite},
    {"node view edit", &TSession::ViewEdit},   {"rectangle or point", &TSession::RectAndPoint},
    {"other call", &TSession::Misc},
}};

TSession::TSession(TInput& input) : FIn(input) {
  // The order must match the constants of TModelFiles: entry 2 is the file inside the folder and
  // entry 4 the folder's own name.
  const std::array<const char*, TModelFiles::kCount> names{"a.xml", "b.xml", "sub/b.xml", "c\xC3\xA9.xml",
                                                           "sub"};
  for (size_t i = 0; i < names.size(); ++i) FNames[i] = FFolder.Name(names[i]);
}

void TSession::Run() {
  gCall = "first store";
  // No file exists yet, so whichever name is drawn, the first store starts with an empty document.
  NewStore(0);
  for (size_t call = 0; call < kMaxCalls && !FIn.Done(); ++call) {
    const uint8_t code = FIn.Byte();
    const auto& [name, run] = kCalls[(code >> 1) % kCalls.size()];
    // A call on a store goes to the other slot when this one is empty; one that makes a store, to
    // the slot named.
    size_t slot = code & 1;
    const bool makesStore = run == &TSession::NewStore || run == &TSession::ShareStore;
    // With both slots empty this changes nothing useful, and the branch below makes a new store
    // instead of running the call.
    if (!makesStore && !FSlots[slot].Live()) slot ^= 1;
    gCall = "call " + std::to_string(call) + " (" + name + ", store " + std::to_string(slot) + ")";
    if (makesStore || FSlots[slot].Live())
      (this->*run)(slot);
    else
      NewStore(slot);
    // Checking after every call makes the message name the call that caused the difference, not a
    // later one that stumbled on it.
    CheckSlots();
  }
  gCall = "final check";
  // The slot is ignored: Verify looks at both stores.
  Verify(0);
}

TSlot* TSession::Sharing(size_t slot) {
  TSlot& other = FSlots[slot ^ 1];
  // Equal pointers mean one shared document. Two stores that loaded the same file hold separate
  // copies and do not count as sharing.
  return other.Live() && other.Model.Document == Model(slot).Document ? &other : nullptr;
}

// Gives an owning pointer to a key of the slot's document. The top is in no parent's list, where
// SharedOf would look, so it is taken from the model's Document.
TModelKeyPtr TSession::Held(size_t slot, TModelKey* key) {
  if (!key) return nullptr;
  return key == Model(slot).Document.get() ? Model(slot).Document : SharedOf(*key);
}

// ---- Model steps ----

TOutcome TSession::Walk(TModelStore& model, const TPath& path, bool canCreate, int32_t index,
                        TModelKey** firstCreated) {
  // Starting again at the root lets an absolute path succeed even when no key is current.
  if (!path.Relative) model.Current = model.Root;
  for (size_t i = 0; i < path.Segments.size(); ++i) {
    // Reached only for a relative path with segments. A relative path without segments succeeds
    // and leaves the store without a current key.
    if (!model.Current) return TOutcome::Fails;
    const bool last = i + 1 == path.Segments.size();
    // index applies to the last segment alone: the search for it starts after that position, and
    // the segments before it take the first match.
    TModelKey* child = FindChild(*model.Current, path.Segments[i], last ? index : -1);
    if (!child) {
      if (!canCreate) {
        // A failed open loses the current key; it does not go back to where the walk began. Find
        // behaves differently.
        model.Current = nullptr;
        return TOutcome::False;
      }
      child = &AddChild(*model.Current, path.Segments[i]);
      // Only the topmost created key is reported, since freeing it takes along all those created
      // below it.
      if (firstCreated && !*firstCreated) *firstCreated = child;
    }
    model.Current = SharedOf(*child);
  }
  return TOutcome::True;
}

// Folds ASCII letters only, unlike FindChild, so "É" does not match "é" here. Without a condition
// the first child with the name is taken.
TModelKey* FindWithCondition(const TModelKey& parent, std::u16string_view name, const TCondition& condition) {
  for (const TModelKeyPtr& child : parent.Children) {
    if (!SameAscii(child->Name, name)) continue;
    // Ampersands are stripped from both sides, so a stored "a&b" meets the condition value "ab". A
    // missing value counts as empty text.
    if (condition.Text.empty() ||
        SameAscii(StripAmpersands(ValueOf(*child, condition.Name)), StripAmpersands(condition.Value)))
      return child.get();
  }
  return nullptr;
}

TOutcome TSession::WalkWithCondition(TModelStore& model, const TPath& path, const TCondition& condition,
                                     bool canCreate) {
  // Kept because a failed search ends without a current key, while creating the key has to walk
  // again from the same start.
  const TModelKeyPtr start = path.Relative ? model.Current : model.Root;
  model.Current = start;
  for (size_t i = 0; i < path.Segments.size(); ++i) {
    if (!model.Current) return TOutcome::Fails;
    const bool last = i + 1 == path.Segments.size();
    // The condition selects among the last segment's matches; the parents are found by name alone.
    TModelKey* found = last ? FindWithCondition(*model.Current, path.Segments[i], condition)
                            : FindChild(*model.Current, path.Segments[i]);
    model.Current = found ? SharedOf(*found) : nullptr;
    if (!found) break;
  }
  if (model.Current || !canCreate) return model.Current ? TOutcome::True : TOutcome::False;

  // The missing key is made below its parent path, with the condition's value.
  UnicodeString text = path.Text;
  // Takes off one trailing separator, so that a path ending in a backslash still gives its last
  // name.
  if (!text.empty() && (text.back() == u'\\' || text.back() == u'/')) text.pop_back();
  const size_t cut = text.find_last_of(u"\\:");
  const UnicodeString name = cut == UnicodeString::npos ? text : text.substr(cut + 1);
  // The path names no key to create, as when a relative path without segments is opened with no
  // current key.
  if (name.empty()) return TOutcome::False;
  // The parent keeps its separator: for \b it is \, which is still relative. Cut to an empty text,
  // it would start at the root instead.
  const TPath parent =
      ParsePath(std::u16string_view(text).substr(0, cut == UnicodeString::npos ? 0 : cut + 1));
  model.Current = start;
  if (Walk(model, parent, true, -1) == TOutcome::Fails || !model.Current) return TOutcome::Fails;
  TModelKey& created = AddChild(*model.Current, name);
  // Without a condition both parts are empty, and the new key still gets one entry with an empty
  // name and value.
  SetValue(created, condition.Name, condition.Value);
  model.Current = SharedOf(created);
  return TOutcome::True;
}

// Never creates a key. On a miss the current key stays at the last segment that was found, where
// Walk would leave none.
TOutcome TSession::Find(TModelStore& model, const TPath& path) {
  if (!path.Relative) model.Current = model.Root;
  for (const UnicodeString& segment : path.Segments) {
    if (!model.Current) return TOutcome::Fails;
    TModelKey* child = FindChild(*model.Current, segment);
    if (!child) return TOutcome::False;
    model.Current = SharedOf(*child);
  }
  return TOutcome::True;
}

// The store protects its own root and, when another store shares the document, that store's root
// and current key. Its own current key and the bookmarks do not stop it. Without withKey a store
// may stand on key itself, but not below it.
bool TSession::FreeRefused(size_t slot, const TModelKey& key, bool withKey) {
  const auto frees = [&](const TModelKeyPtr& node) {
    return withKey ? InSubtree(node.get(), &key) : IsBelow(node.get(), &key);
  };
  if (frees(Model(slot).Root)) return true;
  const TSlot* other = Sharing(slot);
  return other && (frees(other->Model.Current) || frees(other->Model.Root));
}

// Wider than FreeRefused: it asks both stores for root and current key alike. It serves edits made
// through a node view, which the target has to keep away from keys in use.
bool TSession::AnyStoreStandsIn(const TModelKey& key, bool withKey) {
  for (const TSlot& slot : FSlots) {
    if (!slot.Live()) continue;
    for (const TModelKeyPtr& node : {slot.Model.Current, slot.Model.Root})
      if (withKey ? InSubtree(node.get(), &key) : IsBelow(node.get(), &key)) return true;
  }
  return false;
}

TOutcome TSession::Move(size_t slot, const TPath& src, const TPath& dst) {
  TModelStore& model = Model(slot);
  // A refused move must leave the store where it was, although the two walks change the current
  // key.
  const TModelKeyPtr before = model.Current;
  TModelKey* createdForSource = nullptr;
  TModelKey* createdForDest = nullptr;
  const auto takeBack = [&] {
    // The destination's keys go first: they may lie below a key created for the source, and
    // freeing that one first could destroy them while their raw pointer is still to be used.
    for (TModelKey* created : {createdForDest, createdForSource})
      if (created) FreeKey(*created);
    model.Current = before;
    return TOutcome::Fails;
  };
  if (Walk(model, src, true, -1, &createdForSource) == TOutcome::Fails) return takeBack();
  const TModelKeyPtr source = model.Current;
  // A relative destination starts at the source key, because the first walk has made that one
  // current.
  if (Walk(model, dst, true, -1, &createdForDest) == TOutcome::Fails) return takeBack();
  const TModelKeyPtr dest = model.Current;
  // Neither key may be the root, and the source needs a parent. Neither the source nor the root
  // may lie below the destination, whose children are about to be freed; the rule for the root
  // also shuts out the document's top as destination.
  const bool movable = dest && dest != model.Root && source && source != model.Root && source->Parent &&
                       !IsBelow(source.get(), dest.get()) && !IsBelow(model.Root.get(), dest.get());
  if (!movable || FreeRefused(slot, *dest, false)) return takeBack();
  FreeChildren(*dest);
  dest->Values.clear();
  // The emptied destination joins the source's parent and the two swap names. Moving a to b\Item
  // leaves the source key in its place under the name Item, and the emptied key, now named a,
  // under the same parent. The emptied key stays current.
  fuzz::SetParent(*dest, *source->Parent);
  std::swap(dest->Name, source->Name);
  return TOutcome::True;
}

// A read-only store leaves the file alone. What is saved are the children of the store's root,
// which need not be the document's top.
bool TSession::Flush(TModelStore& model) {
  return !model.ReadOnly && FFiles.Save(model.File, *model.Root);
}

// The value a read of name gives before its default applies; none when the read fails.
std::optional<UnicodeString> TSession::ReadText(size_t slot, std::u16string_view name) {
  const TModelStore& model = Model(slot);
  // Values cannot be read or written on the root. WriteValue uses this same test to tell whether a
  // write succeeds; a missing value still gives empty text, not none.
  if (!model.Current || model.Current == model.Root) return std::nullopt;
  return ValueOf(*model.Current, name);
}

// After a call whose outcome is left open: the model's current key becomes the store's.
void TSession::TakeCurrentFromStore(size_t slot) {
  TxmlNode* current = TxmlNodeOf(CurrentView(Store(slot)).Get());
  TModelKeyPtr key;
  if (current) {
    // Starts at the top of the document, not at the model's root, because the real path was
    // counted from the top as well.
    key = Model(slot).Document;
    for (const size_t position : PositionPath(*current)) {
      Expect(position < key->Children.size(), "the store's current key is not in the model");
      key = key->Children[position];
    }
  }
  Model(slot).Current = key;
}

// ---- Calls ----

void TSession::OpenKey(size_t slot) {
  const TPath path = ReadPath(FIn);
  const bool canCreate = FIn.Flag();
  // From -1 to 10: the first value searches from the start, and the high ones go past the end of
  // most small lists.
  const auto index = static_cast<int32_t>(FIn.Pick(12)) - 1;
  bool opened = false;
  const HRESULT hr = Store(slot).OpenKey(Arg(path.Text), canCreate, index, &opened);
  ExpectOutcome(hr, opened, Walk(Model(slot), path, canCreate, index));
}

void TSession::OpenKeyWithCondition(size_t slot) {
  const TPath path = ReadPath(FIn);
  const TCondition condition = ReadCondition(FIn);
  const bool canCreate = FIn.Flag();
  bool opened = false;
  const HRESULT hr = Store(slot).OpenKey(Arg(path.Text), Arg(condition.Text), canCreate, &opened);
  ExpectOutcome(hr, opened, WalkWithCondition(Model(slot), path, condition, canCreate));
}

void TSession::FindKey(size_t slot) {
  const TPath path = ReadPath(FIn);
  bool found = false;
  const HRESULT hr = Store(slot).FindKey(Arg(path.Text), &found);
  ExpectOutcome(hr, found, Find(Model(slot), path));
}

void TSession::MoveKey(size_t slot) {
  const TPath src = ReadPath(FIn);
  const TPath dst = ReadPath(FIn);
  TComPtr<IXMLNode> moved;
  const HRESULT hr = Store(slot).MoveKey(Arg(src.Text), Arg(dst.Text), moved.Put());
  // Success is told by the result code alone, so true is passed as the result; Move never gives
  // False.
  ExpectOutcome(hr, true, Move(slot, src, dst));
  if (hr == S_OK)
    Expect(TxmlNodeOf(moved.Get()) == TxmlNodeOf(CurrentView(Store(slot)).Get()),
           "the moved key is not the current one");
}

void TSession::SectionClear(size_t slot) {
  TModelStore& model = Model(slot);
  // Another store may stand on the section itself, since the key stays; only its values and
  // children go.
  const bool clears =
      model.Current && model.Current != model.Root && !FreeRefused(slot, *model.Current, false);
  ExpectCode(Store(slot).SectionClear(), clears);
  if (!clears) return;
  model.Current->Values.clear();
  FreeChildren(*model.Current);
}

void TSession::SectionDelete(size_t slot) {
  TModelStore& model = Model(slot);
  // Here the key goes too, so another store must not stand on it, and it needs a parent to be
  // taken out of.
  const bool deletes = model.Current && model.Current != model.Root && model.Current->Parent &&
                       !FreeRefused(slot, *model.Current, true);
  ExpectCode(Store(slot).SectionDelete(), deletes);
  // The exchange leaves the model without a current key, and the pointer it returns keeps the key
  // alive until FreeKey is done.
  if (deletes) FreeKey(*std::exchange(model.Current, nullptr));
}

void TSession::SectionCount(size_t slot) {
  // Starts at a value no count can have, so a call that leaves the output untouched is noticed.
  // The count is 0, not a failure, when no key is current.
  int32_t count = -1;
  ExpectCode(Store(slot).SectionCount(&count), true);
  const TModelKeyPtr& current = Model(slot).Current;
  ExpectSame(count, current ? static_cast<int32_t>(current->Values.size()) : 0, "value count");
}

void TSession::WriteValue(size_t slot) {
  const UnicodeString name(FIn.From(kValueNames));
  UnicodeString text;
  HRESULT hr = E_FAIL;
  switch (FIn.Pick(3)) {
    case 0:
      text = FIn.From(kValues);
      hr = Store(slot).WriteString(Arg(name), Arg(text));
      break;
    case 1: {
      const int32_t number = FIn.From(kNumbers);
      // The model stores the text that the store is expected to write, since later reads of the
      // value as another type start from that text.
      text = FromUtf8(std::to_string(number));
      hr = Store(slot).WriteInteger(Arg(name), number);
      break;
    }
    default: {
      const bool value = FIn.Flag();
      text = value ? u"True" : u"False";
      hr = Store(slot).WriteBool(Arg(name), value);
    }
  }
  // Only the presence of a result matters: a current key that is not the root.
  const bool writes = ReadText(slot, name).has_value();
  ExpectCode(hr, writes);
  if (writes) fuzz::SetValue(*Model(slot).Current, name, text);
}

void TSession::ReadValue(size_t slot) {
  const UnicodeString name(FIn.From(kValueNames));
  const std::optional<UnicodeString> text = ReadText(slot, name);
  switch (FIn.Pick(3)) {
    case 0: {
      const UnicodeString def(FIn.From(kValues));
      TBStr value;
      ExpectCode(Store(slot).ReadString(Arg(name), Arg(def), value.Put()), text.has_value());
      // A stored empty text gives the default, just as a missing value does.
      if (text) ExpectText(value.ToString(), text->empty() ? def : *text, "ReadString");
      break;
    }
    case 1: {
      const int32_t def = FIn.From(kNumbers);
      int32_t value = 0;
      ExpectCode(Store(slot).ReadInteger(Arg(name), def, &value), text.has_value());
      // A text that is no number gives the default too: "12 " or "yes" reads as def, while "0x1F"
      // reads as 31.
      if (text) ExpectSame(value, TextToInt(*text, def), "ReadInteger of \"" + ToUtf8(*text) + "\"");
      break;
    }
    default: {
      const bool def = FIn.Flag();
      bool value = false;
      // The default stands in for empty text only. Any other text that is not "1" or "true" reads
      // as false, so "yes" is false even when the default is true.
      ExpectCode(Store(slot).ReadBool(Arg(name), def, &value), text.has_value());
      if (text)
        ExpectSame(value, text->empty() ? def : IsTrue(*text), "ReadBool of \"" + ToUtf8(*text) + "\"");
    }
  }
}

void TSession::WriteList(size_t slot) {
  const UnicodeString name = FIn.Pick(8) == 0 ? UnicodeString() : UnicodeString(FIn.From(kKeyNames));
  const UnicodeString text = ReadLines(FIn);
  // From -1 to 3; the model cuts the list only for a limit above 0.
  const auto limit = static_cast<int32_t>(FIn.Pick(5)) - 1;
  const HRESULT hr = Store(slot).WriteList(Arg(name), Arg(text), limit);

  TModelStore& model = Model(slot);
  TModelKey* list = model.Current && !name.empty() ? FindChild(*model.Current, name) : nullptr;
  // Unlike a value, a list may be written below the root. The call fails without a current key or
  // a name, or when a store that must be protected stands below the list.
  const bool writes = model.Current && !name.empty() && !(list && FreeRefused(slot, *list, false));
  ExpectCode(hr, writes);
  if (!writes) return;
  if (!list) list = &AddChild(*model.Current, name);
  // An existing list is replaced, not extended; its own attribute values stay.
  FreeChildren(*list);
  std::vector<UnicodeString> lines = SplitAtLineBreaks(text);
  if (limit > 0 && lines.size() > static_cast<size_t>(limit)) lines.resize(static_cast<size_t>(limit));
  // Each line, empty ones included, becomes a child named Item with trimmed text, so " b " is
  // stored as "b".
  for (const UnicodeString& line : lines) AddChild(*list, u"Item").Text = TrimBlanks(line);
}

void TSession::ReadList(size_t slot) {
  const UnicodeString name = FIn.Pick(8) == 0 ? UnicodeString() : UnicodeString(FIn.From(kKeyNames));
  TBStr value;
  const HRESULT hr = Store(slot).ReadList(Arg(name), value.Put());
  const TModelKeyPtr& current = Model(slot).Current;
  ExpectCode(hr, current != nullptr);
  if (!current) return;
  // An empty name finds the key itself, as a lookup of the empty name does.
  const TModelKey* list = name.empty() ? current.get() : FindChild(*current, name);
  UnicodeString text;
  if (list)
    for (const TModelKeyPtr& item : list->Children) text += item->Text + u"\r\n";
  // Trimming the joined text removes the last line break and also the empty items at either end:
  // items "a" and "" read back as "a".
  ExpectText(value.ToString(), TrimBlanks(text), "ReadList");
}

void TSession::Bookmark(size_t slot) {
  TModelStore& model = Model(slot);
  if (FIn.Flag()) {
    int32_t handle = -1;
    ExpectCode(Store(slot).GetBookmark(&handle), true);
    // Handle 0 is reserved for having no current key.
    Expect((handle == 0) == !model.Current, "bookmark " + std::to_string(handle));
    if (!model.Current) return;
    // Looking the handle up inserts an empty entry for a new one, which is then filled with the
    // current key.
    TModelKeyPtr& known = model.Bookmarks[handle];
    // A handle names one key for as long as it lives; a key freed behind the store's back may leave
    // its handle to a new key at the same address.
    Expect(!known || known == model.Current || known->FreedByView,
           "bookmark " + std::to_string(handle) + " given to a second key");
    known = model.Current;
    return;
  }
  // Draws a handle from this store, from the other store, or a small number that may name nothing,
  // so that foreign and unknown handles are tried as well.
  int32_t handle = 0;
  const std::map<int32_t, TModelKeyPtr>& source =
      FIn.Flag() ? model.Bookmarks : FSlots[slot ^ 1].Model.Bookmarks;
  if (!source.empty() && FIn.Pick(4) != 0)
    handle = std::next(source.begin(), static_cast<ptrdiff_t>(FIn.Pick(source.size())))->first;
  else
    handle = FIn.Byte() % 8;
  const HRESULT hr = Store(slot).SetBookmark(handle);
  const auto known = model.Bookmarks.find(handle);
  // After a view has freed the key the outcome is left open, so the model follows the store. This
  // must come before the checks below, which would expect a failure.
  if (handle != 0 && known != model.Bookmarks.end() && known->second->FreedByView) {
    TakeCurrentFromStore(slot);
    return;
  }
  // A handle works while its key is alive and lies in the subtree of the present root; moving the
  // root elsewhere puts it out of reach.
  const bool resolves = handle == 0 || (known != model.Bookmarks.end() && !known->second->Freed &&
                                        InSubtree(known->second.get(), model.Root.get()));
  ExpectCode(hr, resolves);
  // Handle 0 succeeds and clears the current key, and a handle that does not resolve clears it as
  // well.
  model.Current = resolves && handle != 0 ? known->second : nullptr;
}

void TSession::FlushStore(size_t slot) {
  bool written = false;
  // The call succeeds even where nothing could be written, for a read-only store or a blocked
  // name; the output flag alone tells.
  ExpectCode(Store(slot).Flush(&written), true);
  ExpectSame(written, Flush(Model(slot)), "Flush");
}

void TSession::Reload(size_t slot) {
  TModelStore& model = Model(slot);
  TModelKeyPtr document = FFiles.Load(model.File);
  ExpectCode(Store(slot).Reload(), document != nullptr);
  // A failed reload keeps the old document. A successful one gives this store a document of its
  // own, which ends any sharing with the other store.
  if (document) model.Use(std::move(document));
}

void TSession::SetFileName(size_t slot) {
  const size_t file = FIn.Pick(TModelFiles::kCount);
  const HRESULT hr = Store(slot).SetFileName(Arg(FNames[file]));
  TModelStore& model = Model(slot);
  // The old file is saved before the new one is loaded, whether or not the switch then succeeds.
  // The order shows: saving the file inside the folder makes the folder's name unreadable.
  Flush(model);
  // Setting the name the store already has saves the file but does not load it again, so the
  // current key and the bookmarks survive.
  if (file == model.File) return ExpectCode(hr, true);
  TModelKeyPtr document = FFiles.Load(file);
  ExpectCode(hr, document != nullptr);
  if (!document) return;
  model.Use(std::move(document));
  model.File = file;
}

void TSession::NewStore(size_t slot) {
  const size_t file = FIn.Pick(TModelFiles::kCount);
  TModelKeyPtr document = FFiles.Load(file);
  TComPtr<IXMLIni> store;
  try {
    store = MakeComObject<TXMLIni>(std::u16string_view(FNames[file]));
  } catch (const Exception&) {
    // The constructor may throw only where the model cannot load the file. The slot then keeps the
    // store it had.
    Expect(!document, "a store cannot be made on a readable file");
    return;
  }
  Expect(document != nullptr, "a store is made on a folder");
  // Replaces the whole slot, so the read-only flag and bookmarks of an earlier store do not carry
  // over.
  FSlots[slot] = {std::move(store), {}};
  Model(slot).Use(std::move(document));
  Model(slot).File = file;
}

void TSession::ShareStore(size_t slot) {
  // Taking the slot itself as source replaces its store with a new one made from it.
  const size_t from = FIn.Pick(2) == 0 ? slot : slot ^ 1;
  if (!FSlots[from].Live()) return;
  TComPtr<IXMLIni> store = MakeComObject<TXMLIni>(FSlots[from].Store.Get());
  // Copying the model copies pointers, so both models see the same keys. The new store starts at
  // the same root, current key and file, but writable and without bookmarks.
  TModelStore shared = Model(from);
  shared.ReadOnly = false;
  shared.Bookmarks.clear();
  FSlots[slot] = {std::move(store), std::move(shared)};
}

void TSession::ReleaseStore(size_t slot) {
  // The model's files are left as they are: changes that were not flushed are lost with the store.
  FSlots[slot] = {};
}

void TSession::SetKeyNode(size_t slot) {
  TModelStore& model = Model(slot);
  TComPtr<IXMLNode> view;
  TModelKeyPtr key;
  // Choice 0 passes a null node, which leaves the store without a current key. The others take the
  // sharing store's current key, the root, a child or the parent.
  switch (FIn.Pick(5)) {
    case 0:
      break;
    case 1:
      if (TSlot* other = Sharing(slot)) {
        view = CurrentView(*other->Store.Get());
        key = other->Model.Current;
      }
      break;
    case 2:
      view = RootView(Store(slot));
      key = model.Root;
      break;
    case 3: {
      const size_t position = FIn.Pick(10);
      // The library comment is left out, so it is never made current here.
      if (!model.Current || position >= model.Current->Children.size() ||
          model.Current->Children[position]->Comment)
        return;
      view = CurrentView(Store(slot))->GetNode(static_cast<int32_t>(position));
      key = model.Current->Children[position];
      break;
    }
    default:
      if (!model.Current || !model.Current->Parent) return;
      view = CurrentView(Store(slot))->GetParent();
      // When the root was set lower down, this parent may lie above it; the model accepts a
      // current key outside the root's subtree.
      key = Held(slot, model.Current->Parent);
  }
  ExpectCode(Store(slot).SetKeyNode(view.Get()), true);
  model.Current = key;
}

void TSession::SetRoot(size_t slot) {
  TModelStore& model = Model(slot);
  TComPtr<IXMLNode> view;
  TModelKeyPtr key;
  switch (FIn.Pick(3)) {
    case 0:
      if (!model.Current) return;
      view = CurrentView(Store(slot));
      key = model.Current;
      break;
    case 1: {
      TSlot* other = Sharing(slot);
      if (!other) return;
      view = RootView(*other->Store.Get());
      key = other->Model.Root;
      break;
    }
    default:
      // Climbs from the present root to the document's top, which undoes any earlier move of the
      // root.
      view = RootView(Store(slot));
      while (TComPtr<IXMLNode> parent = view->GetParent()) view = parent;
      key = model.Document;
  }
  ExpectCode(Store(slot).SetRoot(view.Get()), true);
  // Only the root changes. The current key stays where it is, even outside the new root's subtree,
  // until a path is opened from the root.
  model.Root = key;
}

void TSession::ViewRead(size_t slot) {
  const TModelStore& model = Model(slot);
  // The flag is read first in either case, so the bytes after it mean the same whether or not a
  // key is current.
  const bool onCurrent = FIn.Flag() && model.Current;
  const TComPtr<IXMLNode> view = onCurrent ? CurrentView(Store(slot)) : RootView(Store(slot));
  const TModelKey& key = onCurrent ? *model.Current : *model.Root;
  const UnicodeString name(FIn.From(kValueNames));
  const UnicodeString keyName(FIn.From(kKeyNames));
  const UnicodeString value = ValueOf(key, name);

  ExpectText(view->GetName(), key.Name, "view name");
  ExpectText(view->GetPath(), KeyPath(key), "view path");
  ExpectText(view->GetValue(), key.Text, "view text");
  ExpectText(view->GetValues(name), value, "view value");
  // Tells an absent value from an empty one, which the text comparison before it cannot do.
  ExpectSame(view->ValueExists(name), FindValue(key, name) != nullptr, "ValueExists");
  ExpectSame(view->GetValueInt(name), TextToInt(value, 0), "GetValueInt of \"" + ToUtf8(value) + "\"");
  ExpectSame(view->GetValueBool(name), IsTrue(value), "GetValueBool of \"" + ToUtf8(value) + "\"");
  ExpectSame(view->IsName(keyName), SameName(key.Name, keyName), "IsName");
  ExpectSame(view->Count(), static_cast<int32_t>(key.Children.size()), "view child count");
  // Often past the last child, where the view must give no node.
  const auto position = static_cast<int32_t>(FIn.Pick(10));
  const TComPtr<IXMLNode> child = view->GetNode(position);
  Expect((child != nullptr) == (static_cast<size_t>(position) < key.Children.size()), "view child");
  if (child)
    ExpectText(child->GetName(), key.Children[static_cast<size_t>(position)]->Name, "view child name");
  const TComPtr<IXMLNode> parent = view->GetParent();
  Expect((parent != nullptr) == (key.Parent != nullptr), "view parent");
  if (parent) ExpectText(parent->GetName(), key.Parent->Name, "view parent name");

  const TComPtr<IAttributeList> values = view->GetAttr();
  ExpectSame(values->Count(), static_cast<int32_t>(key.Values.size()), "attribute count");
  ExpectSame(values->IsEmpty(), key.Values.empty(), "attribute list empty");
  for (size_t i = 0; i < key.Values.size(); ++i)
    ExpectText(values->GetName(static_cast<int32_t>(i)), key.Values[i].first, "attribute name");

  // Only direct children count, matched by the same name rule as key lookups; the list and its
  // enumerator must both reach this number.
  const auto matches =
      static_cast<int32_t>(std::count_if(key.Children.begin(), key.Children.end(),
                                         [&](const TModelKeyPtr& c) { return SameName(c->Name, keyName); }));
  const TComPtr<INodeList> list = view->List(keyName);
  ExpectSame(list->IsEmpty(), matches == 0, "node list empty");
  ExpectSame(list->Count(), matches, "node list count");
  int32_t visited = 0;
  const TComPtr<IEnumeratorOfXMLNode> walk = list->GetGenericEnumerator();
  // The enumerator starts before the first node, so MoveNext comes before each use of the current
  // one.
  while (walk->MoveNext()) {
    ExpectSame(walk->GetGenericCurrent()->IsName(keyName), true, "enumerated node's name");
    ++visited;
  }
  ExpectSame(visited, matches, "enumerated nodes");
}

void TSession::ViewWrite(size_t slot) {
  TModelStore& model = Model(slot);
  // A view has no rule against values on the root, so unlike WriteValue this asks only for a
  // current key.
  if (!model.Current) return;
  TModelKey& key = *model.Current;
  const TComPtr<IXMLNode> view = CurrentView(Store(slot));
  const UnicodeString name(FIn.From(kValueNames));
  switch (FIn.Pick(5)) {
    case 0: {
      const UnicodeString value(FIn.From(kValues));
      view->SetValues(name, value);
      fuzz::SetValue(key, name, value);
      break;
    }
    case 1: {
      const int32_t number = FIn.From(kNumbers);
      view->SetValueInt(name, number);
      fuzz::SetValue(key, name, FromUtf8(std::to_string(number)));
      break;
    }
    case 2: {
      const bool value = FIn.Flag();
      view->SetValueBool(name, value);
      fuzz::SetValue(key, name, value ? u"True" : u"False");
      break;
    }
    case 3: {
      // Lines of name=value; a value keeps any further "=".
      const std::array<UnicodeString, 2> names{name, UnicodeString(FIn.From(kValueNames))};
      const std::array<UnicodeString, 2> values{UnicodeString(FIn.From(kValues)),
                                                UnicodeString(FIn.From(kValues))};
      view->GetAttr()->SetText(names[0] + u"=" + values[0] + u"\r\n" + names[1] + u"=" + values[1]);
      // Applied in order and added to the values already there. When both names are the same but
      // for case, the second line wins.
      for (size_t i = 0; i < names.size(); ++i) fuzz::SetValue(key, names[i], values[i]);
      break;
    }
    default:
      // Only the values go; the key's text and children stay, and so they do in the model.
      view->GetAttr()->Clear();
      key.Values.clear();
  }
}

void TSession::ViewEdit(size_t slot) {
  TModelStore& model = Model(slot);
  if (!model.Current) return;
  TModelKey& key = *model.Current;
  const TComPtr<IXMLNode> view = CurrentView(Store(slot));
  const UnicodeString keyName(FIn.From(kKeyNames));
  const size_t first = FIn.Pick(10);
  const size_t second = FIn.Pick(10);
  // Taken before the edit, as the bounds for the positions used below.
  const size_t count = key.Children.size();
  switch (FIn.Pick(8)) {
    case 0:
      ExpectText(view->Add(keyName)->GetName(), keyName, "added node's name");
      AddChild(key, keyName);
      break;
    case 1:
      view->SetName(keyName);
      key.Name = keyName;
      break;
    case 2: {
      // Freeing a key on which a store stands is the caller's fault, not the store's.
      TModelKey* child = FindChild(key, keyName);
      if (child && AnyStoreStandsIn(*child, true)) return;
      // Called for a missing name too, where the tree must stay unchanged.
      view->Delete(keyName);
      // Marked as freed by a view, after which Bookmark no longer predicts what a handle to this
      // key does.
      if (child) FreeKey(*child, true);
      break;
    }
    case 3:
      // The key itself stays, so a store may stand on it, but not on anything below it.
      if (AnyStoreStandsIn(key, false)) return;
      view->Clear();
      FreeChildren(key, true);
      break;
    case 4:
      // A position equal to count is allowed and appends; only one past it must raise an
      // exception.
      if (first > count) {
        bool raised = false;
        try {
          view->Insert(static_cast<int32_t>(first));
        } catch (const Exception&) {
          raised = true;
        }
        Expect(raised, "Insert past the end");
        return;
      }
      view->Insert(static_cast<int32_t>(first))->SetName(keyName);
      InsertChild(key, first, keyName);
      break;
    case 5:
      if (first >= count || second >= count) return;
      // Both are children of the same key, so the model can swap the list entries without touching
      // their parent pointers.
      view->GetNode(static_cast<int32_t>(first))->Swap(view->GetNode(static_cast<int32_t>(second)).Get());
      std::swap(key.Children[first], key.Children[second]);
      break;
    case 6: {
      // Two different siblings never lie below one another, so the move cannot close a loop.
      if (first >= count || second >= count || first == second) return;
      TModelKey& moved = *key.Children[first];
      TModelKey& parent = *key.Children[second];
      view->GetNode(static_cast<int32_t>(first))
          ->SetParent(view->GetNode(static_cast<int32_t>(second)).Get());
      fuzz::SetParent(moved, parent);
      break;
    }
    default: {
      // A path of child names from this key, made where missing when asked.
      const bool create = FIn.Flag();
      const UnicodeString path = keyName + u"\\" + UnicodeString(FIn.From(kKeyNames));
      const TComPtr<IXMLNode> found = view->FindNode(path, create);
      // A throwaway store does the walk, so the model's current key does not move; keys it creates
      // still land in the real model tree.
      TModelStore walker;
      walker.Current = model.Current;
      // The leading backslash makes the path relative, so the walk starts at walker.Current;
      // walker has no root to start from.
      const TOutcome reached = Walk(walker, ParsePath(u"\\" + path), create, -1);
      Expect((found != nullptr) == (reached == TOutcome::True), "FindNode of " + ToUtf8(path));
      if (found)
        Expect(PositionPath(*TxmlNodeOf(found.Get())) == fuzz::PositionPath(*walker.Current),
               "FindNode of " + ToUtf8(path) + " finds another key");
    }
  }
}

void TSession::RectAndPoint(size_t slot) {
  const UnicodeString name(FIn.From(kValueNames));
  // Read before the call, because it tells both whether the call succeeds and what a read should
  // find.
  const std::optional<UnicodeString> text = ReadText(slot, name);
  const bool isRect = FIn.Flag();
  const size_t count = isRect ? 4 : 2;
  std::vector<int32_t> numbers;
  for (size_t i = 0; i < count; ++i) numbers.push_back(FIn.From(kNumbers));
  // A point has two numbers only, so the other fields must not index past them.
  const TRect rect{numbers[0], numbers[1], isRect ? numbers[2] : 0, isRect ? numbers[3] : 0};
  const TPoint point{numbers[0], numbers[1]};

  if (FIn.Flag()) {
    const HRESULT hr =
        isRect ? Store(slot).WriteRect(Arg(name), rect) : Store(slot).WritePoint(Arg(name), point);
    ExpectCode(hr, text.has_value());
    if (text) fuzz::SetValue(*Model(slot).Current, name, BracketText(numbers));
    return;
  }
  // A read is checked where the text is empty or in the written form. A rectangle is read from its
  // text, the default's text when the value is empty, and each part from its first 10 characters only.
  const std::optional<std::vector<int32_t>> stored = text ? BracketNumbers(*text, count) : std::nullopt;
  // The parsed numbers must write back as the very same text. "[10, 20]" parses as 10 and 20 but
  // writes back as "[10,20]", so only the result code of such a read is checked.
  const bool predictable = text && (text->empty() || (stored && BracketText(*stored) == *text));
  std::vector<int32_t> expected = predictable && !text->empty() ? *stored : numbers;
  // 1000000000 has 10 characters and stays whole; -1000000000 has 11 and is cut to -100000000. The
  // default's numbers are cut the same way.
  if (isRect)
    for (int32_t& part : expected) part = TextToInt(FromUtf8(std::to_string(part).substr(0, 10)), 0);
  std::vector<int32_t> read;
  if (isRect) {
    TRect result;
    ExpectCode(Store(slot).ReadRect(Arg(name), rect, &result), text.has_value());
    read = {result.Left, result.Top, result.Right, result.Bottom};
  } else {
    TPoint result;
    ExpectCode(Store(slot).ReadPoint(Arg(name), point, &result), text.has_value());
    read = {result.X, result.Y};
  }
  // Compared as text so that a mismatch shows all the numbers at once.
  if (predictable) ExpectText(BracketText(read), BracketText(expected), "rectangle or point read");
}

void TSession::Misc(size_t slot) {
  IXMLIni& store = Store(slot);
  TModelStore& model = Model(slot);
  switch (FIn.Pick(9)) {
    case 0: {
      // Starts as the wrong answer, so a call that succeeds without setting its output is caught.
      bool sound = false;
      ExpectCode(store.Check(&sound), true);
      Expect(sound, "Check finds the tree unsound");
      break;
    }
    case 1:
      ExpectCode(store.AddItem(0), false);
      break;
    case 2:
      ExpectCode(store.Sort(0), true);
      break;
    case 3:
      // Fails exactly when the store's own file name has become a folder; the model expects no
      // change to the tree.
      ExpectCode(store.MergeFileName(0), FFiles.Kind(model.File) != TModelFiles::TKind::Folder);
      break;
    case 4: {
      TBStr name;
      ExpectCode(store.GetFileName(name.Put()), true);
      ExpectText(name.ToString(), FNames[model.File], "FileName");
      break;
    }
    case 5: {
      // Starts as the opposite of the expected flag, for the same reason as in Check.
      bool readOnly = !model.ReadOnly;
      ExpectCode(store.GetReadOnly(&readOnly), true);
      ExpectSame(readOnly, model.ReadOnly, "ReadOnly");
      break;
    }
    case 6: {
      uint32_t value = 0;
      // Only the result code is compared; the value read is not looked at.
      ExpectCode(store.ReadOrdValue(Arg(FIn.From(kValueNames)), Arg(u"a,b,c"), 1, &value),
                 model.Current != nullptr);
      break;
    }
    case 7:
      // In the model the flag stops saving alone: keys and values can still be changed.
      model.ReadOnly = FIn.Flag();
      ExpectCode(store.SetReadOnly(model.ReadOnly), true);
      break;
    default:
      Verify(slot);
  }
}

// Compares every store's whole document, and a fresh store's reading of one file, with the model.
void TSession::Verify(size_t) {
  // Compares from the document's top, since a root set lower down would hide differences elsewhere
  // in the document.
  for (TSlot& slot : FSlots)
    if (slot.Live()) CompareTree(TopOf(*TxmlNodeOf(RootView(*slot.Store.Get()).Get())), *slot.Model.Document);
  const size_t file = FIn.Pick(TModelFiles::kCount);
  const TModelKeyPtr document = FFiles.Load(file);
  try {
    // A fresh store reads the file from the disk, which shows whether earlier saves wrote what the
    // model says they did.
    const TComPtr<IXMLIni> probe = MakeComObject<TXMLIni>(std::u16string_view(FNames[file]));
    Expect(document != nullptr, "a store is made on a folder");
    CompareTree(*TxmlNodeOf(RootView(*probe.Get()).Get()), *document);
  } catch (const Exception&) {
    Expect(!document, "a store cannot be made on a readable file");
  }
}

// ---- Checks ----

void TSession::CheckSlots() {
  // Compares positions rather than contents, which is cheap enough to do after each call; Verify
  // does the full comparison.
  for (size_t i = 0; i < FSlots.size(); ++i) {
    if (!FSlots[i].Live()) continue;
    const TModelStore& model = Model(i);
    TxmlNode* root = TxmlNodeOf(RootView(Store(i)).Get());
    Expect(root != nullptr, "the store has no root");
    Expect(PositionPath(*root) == PositionPath(*model.Root), "the root is another key");
    TxmlNode* current = TxmlNodeOf(CurrentView(Store(i)).Get());
    TComPtr<IXMLNode> keyNode;
    Expect(Store(i).GetKeyNode(keyNode.Put()) == S_OK && TxmlNodeOf(keyNode.Get()) == current,
           "KeyNode is not Current");
    Expect((current != nullptr) == (model.Current != nullptr),
           current ? "a key is current" : "no key is current");
    if (!current) continue;
    // A freed key has lost its place in the tree, so its positions would mean nothing in the
    // comparison below.
    Expect(!model.Current->Freed, "the model's current key was freed");
    Expect(&TopOf(*current) == &TopOf(*root), "the current key is in another document");
    // Positions tell apart siblings with the same name; the names are there for the message only.
    Expect(PositionPath(*current) == PositionPath(*model.Current),
           "the current key is " + ToUtf8(WrapNode(current)->GetPath()) + ", not " +
               ToUtf8(KeyPath(*model.Current)));
  }
  if (FSlots[0].Live() && FSlots[1].Live()) {
    TxmlNode& top0 = TopOf(*TxmlNodeOf(RootView(Store(0)).Get()));
    // Sharing must agree both ways: a reload that wrongly kept the shared document would show
    // here, and so would a shared store that got a copy.
    TxmlNode& top1 = TopOf(*TxmlNodeOf(RootView(Store(1)).Get()));
    ExpectSame(&top0 == &top1, Model(0).Document == Model(1).Document, "the stores share a document");
  }
}

// Compares name, text, values and children in order, then goes down into each child. The path in
// the messages comes from the model.
void TSession::CompareTree(TxmlNode& store, const TModelKey& model) {
  const TComPtr<IXMLNode> view = WrapNode(&store);
  const std::string where = ToUtf8(KeyPath(model));
  ExpectText(view->GetName(), model.Name, "name of " + where);
  ExpectText(view->GetValue(), model.Text, "text of " + where);
  const TComPtr<IAttributeList> values = view->GetAttr();
  // Checked before the loop, so every index used in it exists on both sides.
  ExpectSame(values->Count(), static_cast<int32_t>(model.Values.size()), "value count of " + where);
  for (size_t i = 0; i < model.Values.size(); ++i) {
    const auto& [name, value] = model.Values[i];
    ExpectText(values->GetName(static_cast<int32_t>(i)), name, "value name of " + where);
    ExpectText(values->GetValue(name), value, "value " + ToUtf8(name) + " of " + where);
  }
  ExpectSame(store.Count(), static_cast<int>(model.Children.size()), "child count of " + where);
  for (size_t i = 0; i < model.Children.size(); ++i)
    CompareTree(*store.GetNodes(static_cast<int>(i)), *model.Children[i]);
}

// The store's letter-case rule depends on the locale and code page, while SameName has it built
// in; the machine's own settings would make the two disagree. The static sets it once for all
// inputs.
void UseFixedLocale() {
  static const bool set = [] {
    TFormatSettings settings;
    settings.LocaleName = "en_US";
    settings.CodePage = "UTF-8";
    SetFormatSettings(settings);
    return true;
  }();
  (void)set;
}

}  // namespace

}  // namespace td::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  td::fuzz::UseFixedLocale();
  td::fuzz::TInput input(data, size);
  try {
    // Every input gets its own folder, stores and model, so its result does not depend on the
    // inputs run before it.
    td::fuzz::TSession session(input);
    session.Run();
  } catch (const std::exception& error) {
    // The calls that may throw catch td::Exception themselves, so whatever arrives here counts as
    // a failure, reported with the call that was running.
    td::fuzz::Mismatch(std::string("unexpected exception: ") + error.what());
  }
  return 0;
}
