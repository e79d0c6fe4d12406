// The forgiving reader: a tokenizer with one byte of lookahead and a one-byte pushback, run straight over
// the whole input held in memory, and the loop that builds the tree from its tokens.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/TextCompare.h"
#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/xml/detail/ByteClasses.h"
#include "trialdesk/xml/detail/NodeLayout.h"
#include "trialdesk/xml/detail/XmlReader.h"
#include "trialdesk/xml/xXML.h"

namespace td {

namespace {

// The reader's steps of the common shapes are folded into the loop that builds the tree, which then reads
// each token and builds from it without a call between.
#if defined(__GNUC__)
#define TD_READER_INLINE [[gnu::always_inline]] inline
#else
#define TD_READER_INLINE inline
#endif

// Building with TD_READER_RULES_ONLY turns the reader's fast path off.
#ifdef TD_READER_RULES_ONLY
constexpr bool kReaderFastPath = false;
#else
constexpr bool kReaderFastPath = true;
#endif

using byte_classes::CountOf;
using byte_classes::FindAnyOf;
using byte_classes::FindAnyOfSettled;
using byte_classes::FindClass;
using byte_classes::HasContent;
using byte_classes::In;
using byte_classes::kAttributeStops;
using byte_classes::kBlanks;
using byte_classes::kNameStops;
using byte_classes::kPlainNameStops;

bool IsDelimiter(char c) {
  return In(byte_classes::kDelimiters, c);
}

// True when word is exactly the given bytes.
bool IsWord(std::string_view word, char c) {
  return word.size() == 1 && word[0] == c;
}

bool IsWord(std::string_view word, char c1, char c2) {
  return word.size() == 2 && word[0] == c1 && word[1] == c2;
}

bool IsBlank(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c == ' '; });
}

// True when text, with every byte settled, has no byte of code 32 or less at its ends.
bool SettledEnds(std::string_view text) {
  return text.empty() ||
         (static_cast<unsigned char>(text.front()) > ' ' && static_cast<unsigned char>(text.back()) > ' ');
}

// How much reading passes between two give-backs of the input's pages.
constexpr size_t kGiveBackStep = size_t{1} << 20;

// The room an attribute table reports after `count` records were added to it with `room` held.
int RoomAfterAdding(int room, size_t count) {
  while (static_cast<size_t>(room) < count) room = TAttrTable::GrownRoom(room);
  return room;
}

// Where an attribute name="value" starting at p ends: the closing quote of its value, with the '=' before
// the quotes at equalsSign and whether the value's bytes are settled; null for any other shape. p is not
// a stop byte.
TD_READER_INLINE const char* PlainAttributeEnd(const char* p, const char* end, const char*& equalsSign,
                                               bool& settled) {
  while (++p != end && !In(kAttributeStops, *p)) {
  }
  if (end - p < 2 || p[0] != '=' || p[1] != '"') return nullptr;
  equalsSign = p;
  const char* const close = FindAnyOfSettled<'"', '\n', '\r'>(p + 2, end, settled);
  return close != end && *close == '"' ? close : nullptr;
}

// The end of a name that starts at p and holds no byte with a rule of its own, or null: it must not start
// with '!' or '?' (a declaration or a comment) or be empty, and it ends at a delimiter before the input
// ends. A '-' is then an ordinary byte, as the name can no longer become the comment's opening.
TD_READER_INLINE const char* PlainNameEnd(const char* p, const char* end) {
  if (p == end || In(kPlainNameStops, *p) || *p == '!') return nullptr;
  // The byte after the first is looked at alone: one-byte names are common.
  if (++p != end && !In(kPlainNameStops, *p)) p = FindClass(kPlainNameStops, p + 1, end);
  return p == end || *p == '?' ? nullptr : p;
}

// The first '<', '/' or '>' from p on; end when there is none. Mostly a line end of one or two bytes
// stands between tags, found without setting up a vector compare; else the line end and indentation.
TD_READER_INLINE const char* TextEnd(const char* p, const char* end) {
  const auto other = [](char c) { return c != '<' && c != '/' && c != '>'; };
  if (end - p >= 3 && other(p[0])) {
    if (p[1] == '<') return p + 1;
    if (p[2] == '<' && other(p[1])) return p + 2;
  }
  return FindAnyOf<'<', '/', '>'>(p, end);
}

// How a tag's run of plain attributes ended.
struct TPlainTagEnd {
  enum TKind : uint8_t {
    kOther,        // At: the start of an attribute of another shape, where the rules take over
    kClosing,      // At: the tag's '>'
    kSelfClosing,  // At: the '/' of the tag's "/>"
    kInputEnd,     // the input ended right after an attribute
  };
  TKind Kind;
  const char* At;
};

// Attributes of the shape name="value", with blanks between them and no line end in the value, from
// `attribute` (the byte after the tag's name) up to the tag's end; each goes to add, which may refuse it
// (that attribute then counts as one of another shape). At every attribute's start the rules' state is as
// fresh as at the tag's start (no value expected, the word empty or about to be replaced), so they can
// take over there.
template <typename Add>
TD_READER_INLINE TPlainTagEnd ScanPlainAttributes(const char* attribute, const char* end, Add&& add) {
  for (;;) {
    const char* p = attribute;
    // Mostly one space stands before an attribute or the tag's end: it is passed without a table lookup.
    if (*p == ' ') ++p;
    while (p == end || In(kBlanks, *p)) {
      if (p == end || ++p == end) return {TPlainTagEnd::kOther, attribute};
    }
    if (*p == '>') return {TPlainTagEnd::kClosing, p};
    if (*p == '/' && end - p >= 2 && p[1] == '>') return {TPlainTagEnd::kSelfClosing, p};
    const char* equalsSign = nullptr;
    bool settled = false;
    const char* const close =
        In(kAttributeStops, *p) ? nullptr : PlainAttributeEnd(p, end, equalsSign, settled);
    if (!close) return {TPlainTagEnd::kOther, attribute};
    const std::string_view value(equalsSign + 2, static_cast<size_t>(close - equalsSign - 2));
    if (!add(TPendingAttr{{p, static_cast<size_t>(equalsSign - p)}, value, settled && SettledEnds(value)}))
      return {TPlainTagEnd::kOther, attribute};
    attribute = close + 1;
    if (attribute == end) return {TPlainTagEnd::kInputEnd, end};
  }
}

}  // namespace

// ---- TxmlTokenizer ----

namespace {

// True when a and b hold the same bytes; short texts (names, mostly) are compared in words, inline.
TD_READER_INLINE bool SameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const auto same = [&]<typename Word>(Word, size_t at) {
    Word x;
    Word y;
    std::memcpy(&x, a.data() + at, sizeof x);
    std::memcpy(&y, b.data() + at, sizeof y);
    return x == y;
  };
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 8) return same(uint64_t{}, 0) && same(uint64_t{}, n - 8);
  if (n >= 4) return same(uint32_t{}, 0) && same(uint32_t{}, n - 4);
  if (n >= 2) return same(uint16_t{}, 0) && same(uint16_t{}, n - 2);
  return n == 0 || same(uint8_t{}, 0);
}

}  // namespace

void TxmlTokenizer::Begin(std::string_view bytes) {
  FBegin = bytes.data();
  FCur = FBegin;
  FEnd = FBegin + bytes.size();
  FEOF = false;
  FPrevWord = nullptr;
  FDropped = {};
  FLinesCounted = FBegin;
  FLinesBefore = 0;
  ScheduleGiveBack();
  ReadChar();
}

// Gives back the pages before the current token, keeping a few bytes behind the current one (the pending
// byte). Their line ends are counted first, for as long as a dropped piece may still need its line.
void TxmlTokenizer::GiveBackPassed() {
  const char* const keep = FCur - std::min<size_t>(Consumed(), 64);
  if (!FDropped) FLinesBefore += CountOf<'\n'>(FLinesCounted, keep);
  FLinesCounted = keep;
  FPassedPages->ReleaseBefore(keep);
  ScheduleGiveBack();
}

// Reading next gives passed pages back when it has read kGiveBackStep bytes more; without pages to give
// back, or when the input ends first, the place is the end, which reading never passes.
void TxmlTokenizer::ScheduleGiveBack() {
  const size_t at = Consumed() + kGiveBackStep;
  FGiveBackAfter = FPassedPages && at <= static_cast<size_t>(FEnd - FBegin) ? FBegin + at - 1 : FEnd;
}

inline bool TxmlTokenizer::TakeRun(TReaderWord& word, byte_classes::TByteClass stops) {
  return TakeRunTo(word, byte_classes::FindClass(stops, FCur, FEnd));
}

inline bool TxmlTokenizer::TakeRunTo(TReaderWord& word, const char* p) {
  word.Append(CurrentByte(), static_cast<size_t>(p - CurrentByte()));
  if (p == FEnd) {
    FLastChar = *(p - 1);
    FCur = p;
    FEOF = true;
    return false;
  }
  FLastChar = *p;
  FCur = p + 1;
  return true;
}

std::string_view TxmlTokenizer::ReadWord() {
  TReaderWord& word = FWord;
  word.Clear();
  if (FPrevWord) {
    word.Append(FPrevWord, 1);
    FPrevWord = nullptr;
  }
  for (;;) {
    switch (FLastChar) {
      case '<':
        if (!word.IsEmpty()) return word.View();
        word.Append(CurrentByte(), 1);
        if (ReadChar()) {
          if (FLastChar == '/')
            word.Append(CurrentByte(), 1);
          else
            FPrevWord = CurrentByte();
        }
        return word.View();
      case '/':
        if (ReadChar()) {
          if (FLastChar == '>') {
            FPrevWord = CurrentByte() - 1;
            return word.View();
          }
          word.Append(CurrentByte() - 1, 2);  // the '/' and the byte after it
        }
        break;
      case '>':
        if (IsWord(word.View(), '/')) {
          word.Append(CurrentByte(), 1);
          ReadChar();
        } else if (word.IsEmpty()) {
          word.Append(CurrentByte(), 1);
        }
        return word.View();
      default:
        if (!TakeRunTo(word, FindAnyOf<'<', '/', '>'>(FCur, FEnd))) return word.View();
        continue;  // the stop byte is current: look at it
    }
    if (!ReadChar()) return word.View();
  }
}

std::string_view TxmlTokenizer::ReadName() {
  TReaderWord& name = FName;
  name.Clear();
  if (FPrevWord) {
    name.Append(FPrevWord, 1);
    FPrevWord = nullptr;
  }
  if (!ReadChar()) return name.View();
  for (;;) {
    const char c = FLastChar;
    if (c == '?') {
      name.Clear();
      name.Append(CurrentByte(), 1);
      break;
    }
    const std::string_view sofar = name.View();
    if (c == '-') {
      name.Append(CurrentByte(), 1);
      if (name.View() == "!--") break;
    } else if (IsDelimiter(c) || IsWord(sofar, '?') || IsWord(sofar, '!')) {
      break;
    } else if (c == '!' && sofar.empty()) {
      name.Append(CurrentByte(), 1);  // "!" stops at the next byte that is not '?' or '-'
    } else {
      // The name can no longer be "?" or "!": only a delimiter, '?' or '-' needs a look of its own.
      if (!TakeRun(name, kNameStops)) break;
      continue;  // the stop byte is current: look at it
    }
    if (!ReadChar()) break;
  }
  return name.View();
}

std::string_view TxmlTokenizer::ReadQuoted() {
  TReaderWord& value = FQuoted;
  value.Clear();
  while (ReadChar()) {
    if (FLastChar == '"') break;
    if (FLastChar != '\n' && FLastChar != '\r') {
      if (!TakeRunTo(value, FindAnyOf<'"', '\n', '\r'>(FCur, FEnd))) break;
      if (FLastChar == '"') break;  // the stop byte is current: look at it as if just read
    }
    value.AppendOther(' ');  // each line-end byte becomes a space
  }
  return value.View();
}

void TxmlTokenizer::ReadAttributes(bool keep) {
  TReaderWord& word = FAttrWord;
  TReaderWord& key = FAttrKey;
  word.Clear();
  key.Clear();
  bool afterDelimiter = false;
  bool expectingValue = false;
  for (;;) {
    const char c = FLastChar;
    if (c == '"' && expectingValue) {
      const std::string_view value = ReadQuoted();
      if (keep) AddAttribute(word, value, FQuoted.IsCopied());  // the word is the key here
      word.Clear();
      afterDelimiter = false;
      expectingValue = false;
    } else if (IsDelimiter(c)) {
      const bool wasAfterDelimiter = afterDelimiter;
      afterDelimiter = true;
      bool ended = false;
      bool slashWithOtherByte = false;
      if (c == '/') {
        if (ReadChar()) {
          if (FLastChar == '>') {
            FPrevWord = CurrentByte() - 1;
            ended = true;  // the '>' stays current
          } else {
            if (wasAfterDelimiter) word.Clear();
            word.Append(CurrentByte() - 1, 2);  // the '/' and the byte after it
            afterDelimiter = false;
            slashWithOtherByte = true;
          }
        }
      } else if (c == '>') {
        ended = true;
        ReadChar();
      }
      if (!slashWithOtherByte && !wasAfterDelimiter && expectingValue) {
        if (keep) AddAttribute(key, word.View(), word.IsCopied());
        expectingValue = false;
        word.Clear();
      }
      if (ended) return;
    } else if (c == '=' && !expectingValue) {
      expectingValue = true;
      afterDelimiter = true;
      key.Assign(word);
    } else if (afterDelimiter) {
      word.Clear();
      word.Append(CurrentByte(), 1);
      afterDelimiter = false;
    } else {
      if (!TakeRun(word, kAttributeStops)) return;
      continue;  // the stop byte is current: look at it
    }
    if (!ReadChar()) return;
  }
}

std::string_view TxmlTokenizer::ReadComment() {
  // The text runs from here to the closing marker, or to the end of the input without one.
  const char* const start = FCur;
  const char* end = FEnd;
  for (;;) {
    if (!ReadChar()) break;
    if (FLastChar != '-') {
      const auto* dash = static_cast<const char*>(std::memchr(FCur, '-', static_cast<size_t>(FEnd - FCur)));
      const char* runEnd = dash ? dash : FEnd;
      if (runEnd != FCur) {
        FLastChar = *(runEnd - 1);
        FCur = runEnd;
      }
      continue;
    }
    char taken[2];
    size_t count = 0;
    if (ReadChar()) taken[count++] = FLastChar;
    if (ReadChar()) taken[count++] = FLastChar;
    if (count == 2 && taken[0] == '-' && taken[1] == '>') {
      end = FCur - 3;
      break;
    }
  }
  ReadChar();  // past the '>'
  return {start, static_cast<size_t>(end - start)};
}

void TxmlTokenizer::ReadDeclaration() {
  ForgetAttributes();
  ReadAttributes(true);
  const TNameMatcher encoding("encoding");
  for (const TPendingAttr& attribute : FAttrs) {
    if (encoding.Matches(attribute.Key)) {
      FEncoding = Narrow(SystemCodePage().Widen(attribute.Value));
      break;
    }
  }
  // The declaration's attributes are not kept; the table keeps the room they took.
  FTableRoom = RoomAfterAdding(FTableRoom, FAttrs.size());
  FAttrs.clear();
}

// The tag's attributes of the plain shape into Attributes(); false, with the current byte where the rules
// take over, at one of another shape.
TD_READER_INLINE bool TxmlTokenizer::ReadPlainAttributes() {
  const TPlainTagEnd tagEnd = ScanPlainAttributes(CurrentByte(), FEnd, [this](const TPendingAttr& attribute) {
    FAttrs.push_back(attribute);
    return true;
  });
  switch (tagEnd.Kind) {
    case TPlainTagEnd::kOther:
      MoveTo(tagEnd.At);
      return false;
    case TPlainTagEnd::kSelfClosing:
      FPrevWord = tagEnd.At;
      MoveTo(tagEnd.At + 1);  // the '>' stays current
      return true;
    case TPlainTagEnd::kClosing:
      MoveTo(tagEnd.At + 1);
      return true;
    case TPlainTagEnd::kInputEnd:
      MoveTo(FEnd);
      return true;
  }
  return false;
}

// A comment's opening "<!--", read as the rules read it (the word "<", then the name "!--", which leaves its
// second dash current), and then its text. The '<' is current and no byte pending.
bool TxmlTokenizer::ReadPlainComment(TxmlToken& token) {
  if (FEnd - FCur < 3 || FCur[0] != '!' || FCur[1] != '-' || FCur[2] != '-') return false;
  MoveTo(FCur + 2);
  token.TokenType = xtComment;
  token.Value = ReadComment();
  return true;
}

// A start tag or an end tag "</name>" whose name holds no byte with a rule of its own; the start tag's
// attributes go by the rules from the first one of another shape. The '<' is current and no byte pending.
bool TxmlTokenizer::ReadPlainTag(TxmlToken& token) {
  if (FCur != FEnd && *FCur == '/') {
    const char* const name = FCur + 1;
    const char* const end = PlainNameEnd(name, FEnd);
    if (!end || *end != '>') return false;
    token.TokenType = xtEndTag;
    token.Value = {name, static_cast<size_t>(end - name)};
    MoveTo(end + 1);
    return true;
  }
  const char* const name = FCur;
  const char* const end = PlainNameEnd(name, FEnd);
  if (!end) {
    TxmlToken comment;  // apart from token, whose address the routines out of line never see
    if (!ReadPlainComment(comment)) return false;
    token = comment;
    return true;
  }
  token.TokenType = xtTag;
  token.Value = {name, static_cast<size_t>(end - name)};
  MoveTo(end);
  ForgetAttributes();
  if (!ReadPlainAttributes()) ReadAttributes(true);
  return true;
}

TD_READER_INLINE void TxmlTokenizer::NextToken(TxmlToken& token) {
  if (FCur > FGiveBackAfter) GiveBackPassed();
  while (!FEOF) {
    if (FPrevWord) {
      if (*FPrevWord == '/' && FLastChar == '>') {  // the end of a self-closing tag
        FPrevWord = nullptr;
        ReadChar();
        token.TokenType = xtEndTag;
        token.Value = kSelfClosingEnd;
        return;
      }
    } else if (!FFastPath) {
      // every token by the rules below
    } else if (FLastChar == '<') {
      if (ReadPlainTag(token)) return;
    } else {
      // Text up to the next '<'; blank text is passed over.
      const char* const text = CurrentByte();
      const char* const end = FindAnyOf<'<', '/', '>'>(text, FEnd);
      if (end != FEnd && *end == '<') {
        MoveTo(end);
        const std::string_view word(text, static_cast<size_t>(end - text));
        if (word[0] == ' ' && IsBlank(word)) continue;
        token.TokenType = xtText;
        token.Value = word;
        return;
      }
    }
    // A token of its own, so that token's address never leaves the loop that builds the tree, which can
    // then keep it in registers.
    if (TxmlToken byRule; ReadTokenByRule(byRule)) {
      token = byRule;
      return;
    }
  }
  token.TokenType = xtNone;
  token.Value = {};
}

// Reads a word and what follows it by the rules; yields true when that gave a token.
bool TxmlTokenizer::ReadTokenByRule(TxmlToken& token) {
  const std::string_view word = ReadWord();
  if (IsWord(word, '<')) {
    token.Value = ReadName();
    if (IsWord(token.Value, '?') || IsWord(token.Value, '!')) {
      if (!FDropped && !FEOF) {
        const TDroppedKind kind = DeclarationKind(token.Value[0]);
        if (kind != TDroppedKind::None) NoteDropped(kind, CurrentByte());
      }
      ReadDeclaration();
      return false;
    }
    if (token.Value == "!--") {
      token.TokenType = xtComment;
      token.Value = ReadComment();
    } else {
      token.TokenType = xtTag;
      ForgetAttributes();
      if (FEOF || !FFastPath || !ReadPlainAttributes()) ReadAttributes(true);
    }
  } else if (IsWord(word, '<', '/')) {
    token.TokenType = xtEndTag;
    token.Value = ReadName();
    ReadAttributes(false);
  } else if (IsWord(word, '/', '>')) {
    token.TokenType = xtEndTag;
    token.Value = kSelfClosingEnd;
  } else if (!IsBlank(word)) {
    token.TokenType = xtText;
    token.Value = word;
    if (IsWord(word, '>')) ReadChar();
  } else {
    return false;
  }
  return true;
}

TDroppedKind TxmlTokenizer::DeclarationKind(char opening) const {
  const std::string_view rest(CurrentByte(), static_cast<size_t>(FEnd - CurrentByte()));
  const auto startsWith = [&](std::string_view prefix) { return rest.substr(0, prefix.size()) == prefix; };
  if (opening == '?') {
    // The XML declaration names the target "xml"; any other target is a processing instruction.
    const bool declaration =
        startsWith("xml") && (rest.size() == 3 || IsDelimiter(rest[3]) || rest[3] == '?');
    return declaration ? TDroppedKind::None : TDroppedKind::ProcessingInstruction;
  }
  if (startsWith("[CDATA[")) return TDroppedKind::CDataSection;
  if (startsWith("DOCTYPE")) return TDroppedKind::DocumentType;
  return TDroppedKind::Declaration;
}

void TxmlTokenizer::NoteDropped(TDroppedKind kind, const char* at) {
  FDropped.Kind = kind;
  const char* const upTo = std::max(FLinesCounted, std::min(at, FEnd));
  FDropped.Line = static_cast<int>(1 + FLinesBefore + CountOf<'\n'>(FLinesCounted, upTo));
}

bool TxmlTokenizer::HasUnreadContent() const {
  return !FEOF && HasContent(std::string_view(CurrentByte(), static_cast<size_t>(FEnd - CurrentByte())));
}

// ---- TxmlParser ----

TxmlParser::TxmlParser(TxmlNode* root) : FRoot(root), FTokenizer(std::make_unique<TxmlTokenizer>()) {
  FTokenizer->UseFastPath(kReaderFastPath);
  if (!FRoot) {
    FOwnedRoot = TNodeAccess::New();
    FOwnedRoot->SetName("Root");
    FRoot = FOwnedRoot.get();
  }
}

TxmlParser::~TxmlParser() = default;

const AnsiString& TxmlParser::GetEncoding() const {
  return FTokenizer->Encoding();
}

namespace {

// True when the input holds, from the start of a settled attribute's key and of its value, the bytes of
// a whole inline room of the record's key and of half one of its value (which widen to a whole one).
TD_READER_INLINE bool FitsInlineRooms(std::string_view key, std::string_view value, const char* inputEnd) {
  return inputEnd - key.data() >= static_cast<ptrdiff_t>(TTreeText::kInlineBytes) &&
         inputEnd - value.data() >= static_cast<ptrdiff_t>(TTreeText16::kInlineBytes / 2);
}

// Sets a new value of at most kInlineRoom ASCII characters: the bytes from its start, as many as the
// value's inline room holds units, widen to that whole room.
TD_READER_INLINE void WidenInlineRoom(TTreeText16& text, std::string_view ascii) {
  constexpr size_t kUnits = TTreeText16::kInlineBytes / 2;
#ifdef __SSE2__
  static_assert(kUnits == 8);
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ascii.data()));
  const __m128i units = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
#else
  char16_t units[kUnits];
  for (size_t i = 0; i < kUnits; ++i) units[i] = static_cast<unsigned char>(ascii.data()[i]);
#endif
  text.AssignInlineRoom(&units, ascii.size());
}

// Where the bytes after a text may be read, so that a short text is copied as a whole inline room: up to
// End.
struct TInlineRooms {
  const char* End;
  // For a text elsewhere, End is its own start: no bytes after it count.
  static TInlineRooms Of(std::string_view text, const TxmlTokenizer& tokenizer) {
    return {tokenizer.InputHolds(text, 0) ? tokenizer.InputEnd() : text.data()};
  }
  bool Holds(std::string_view text) const {
    return End - text.data() >= static_cast<ptrdiff_t>(TTreeText::kInlineBytes);
  }
};

// Room for a text of `bytes` that a record of table borrows: in the table's page, where there is room.
TD_READER_INLINE char* BorrowNear(const TAttrTable& table, size_t bytes) {
  return static_cast<char*>(TakeFromPageOf(&table, (bytes + alignof(void*) - 1) & ~(alignof(void*) - 1)));
}

// Fills a new record of table with an attribute's key and value, the value widened through the page.
// Texts too long to sit in the record borrow room near the table where they can, else take memory of
// their own, as a value that is not ASCII does; the table then notes that.
[[gnu::noinline]] void FillRecord(TAttrRecord& record, const TPendingAttr& attribute, const TCodePage& page,
                                  TAttrTable& table) {
  const std::string_view key = attribute.Key;
  char* const keyRoom = key.size() > TTreeText::kInlineRoom ? BorrowNear(table, key.size()) : nullptr;
  if (keyRoom) {
    std::memcpy(keyRoom, key.data(), key.size());
    record.Name.AssignBorrowed(keyRoom, key.size());
  } else {
    record.Name.AssignNew(key);
  }
  const std::string_view value = attribute.Value;
  // ASCII widens by zero extension on a page that keeps it, without a look at the page.
  if (page.KeepsAscii() && (attribute.Settled || IsAscii(value))) {
    char* const valueRoom = value.size() > TTreeText16::kInlineRoom
                                ? BorrowNear(table, value.size() * sizeof(char16_t))
                                : nullptr;
    if (valueRoom) {
      auto* const units = reinterpret_cast<char16_t*>(valueRoom);
      WidenAscii(value, units);
      record.Value.AssignBorrowed(units, value.size());
    } else {
      WidenAscii(value, record.Value.ResizeNewForOverwrite(value.size()));
    }
  } else {
    page.WidenInto(value, record.Value);
  }
  if (record.Name.OwnsMemory() || record.Value.OwnsMemory()) table.NoteHeldOutside();
}

}  // namespace

// The current node, and the children that the open elements (the current node and its ancestors up to the
// root) have gathered so far, in document order. An element's first child goes straight into its list,
// which holds one child without an array; once a second one comes, its children are gathered here and
// linked when it closes, as one list of exactly their number. Whatever is still open is linked when
// reading ends, on an error too. The elements, texts and attribute tables are built here, from the tokens
// or straight from plain markup (ReadPlain).
class TxmlParser::TOpenElements {
 public:
  explicit TOpenElements(TxmlNode* root) : FRoot(root), FCurrent(root) {}
  TOpenElements(const TOpenElements&) = delete;
  TOpenElements& operator=(const TOpenElements&) = delete;
  ~TOpenElements() {
    for (;;) {
      try {
        LinkChildren();
      } catch (const std::bad_alloc&) {
        DropChildren();  // no memory to link them: they go
      }
      if (FCurrent == FRoot) break;
      FCurrent = Fields(*FCurrent).FParent;
    }
  }

  TxmlNode* Current() const { return FCurrent; }

  // A new element named `name`, made the current node; yields it. A short name is copied as a whole
  // inline room where `room` (the input, or nothing) holds one.
  TD_READER_INLINE TxmlNode* StartElement(std::string_view name, TInlineRooms room) {
    TxmlNode* const element = Open();
    if (name.size() <= TTreeText::kInlineRoom && room.Holds(name))
      Fields(*element).FName.AssignInlineRoom(name.data(), name.size());
    else
      Fields(*element).FName.AssignNew(name);
    return element;
  }
  // The end of a self-closing tag.
  TD_READER_INLINE void EndSelfClosing() {
    Fields(*FCurrent).FValid = true;
    if (FCurrent != FRoot) CloseCurrent();
  }
  // An end tag naming `name`.
  TD_READER_INLINE void EndElement(std::string_view name, const TxmlParser& parser) {
    if (FCurrent != FRoot && SameBytes(Fields(*FCurrent).FName, name)) {
      Fields(*FCurrent).FValid = true;  // the common case of CloseElement, without a call
      CloseCurrent();
    } else {
      CloseTo(parser.CloseElement(FCurrent, name));
    }
  }
  // Text between markup, for the current node.
  TD_READER_INLINE void Text(std::string_view text, TInlineRooms room, TxmlTokenizer& tokenizer,
                             bool& rootTextRead) {
    TxmlNode* const current = FCurrent;
    // Text that replaces text holding more than blanks drops it, as the tree keeps one text a node.
    if (!Fields(*current).FValue.empty() && !tokenizer.Dropped() && (current != FRoot || rootTextRead) &&
        HasContent(Fields(*current).FValue))
      tokenizer.NoteReplacedText(text);
    // A short text over an inline one is copied as a whole inline room where the input holds one; else
    // the same text again (the line end and indentation before each child, mostly) stays as it is.
    TTreeText& value = Fields(*current).FValue;
    if (value.IsInline() && text.size() <= TTreeText::kInlineRoom && room.Holds(text))
      value.AssignInlineRoom(text.data(), text.size());
    else if (!SameBytes(value, text))
      value.assign(text);
    rootTextRead = rootTextRead || current == FRoot;
  }
  // Where an end tag's name at `name` ends when it is the current element's name followed by '>': past
  // the '>'; else null. That name holds no byte with a rule of its own when its first byte is not one,
  // as no element's name holds a delimiter or '?' past its first byte: the end tag is then plain.
  TD_READER_INLINE const char* AfterCurrentName(const char* name, const char* end) const {
    if (FCurrent == FRoot) return nullptr;
    const std::string_view current = Fields(*FCurrent).FName;
    const size_t n = current.size();
    if (n == 0 || end - name <= static_cast<ptrdiff_t>(n) || name[n] != '>') return nullptr;
    if (In(kPlainNameStops, *name) || *name == '!' || !SameBytes({name, n}, current)) return nullptr;
    return name + n + 1;
  }

  // Reads plain markup from p (the current byte) and builds from it, as the tokens would, with the
  // reading's place in a local: start tags "<name" with attributes of the plain shape (as many as
  // FPlainAttributes holds), end tags "</name>" and text up to a '<'. The tokens take over at the first
  // byte of another shape, at the end of the input, or where passed pages are due to go back. Out of line,
  // so that the token loop's registers do not constrain it.
  [[gnu::noinline]] void ReadPlain(const char* p, TxmlTokenizer& tokenizer, const TCodePage& page,
                                   const TxmlParser& parser, bool& rootTextRead) {
    const char* const end = tokenizer.InputEnd();
    const char* const stop = tokenizer.PlainStop();
    TPendingAttr* const attributes = FPlainAttributes.data();
    const TInlineRooms room{end};  // every text read here is in the input
    bool rootText = rootTextRead;  // in a register while reading
    while (p < stop) {
      if (*p != '<') {
        const char* const textEnd = TextEnd(p, end);
        if (textEnd == end || *textEnd != '<') break;
        const std::string_view text(p, static_cast<size_t>(textEnd - p));
        if (text[0] != ' ' || !IsBlank(text)) Text(text, room, tokenizer, rootText);
        p = textEnd;
        continue;
      }
      const char* const name = p + 1;
      if (name != end && *name == '/') {
        if (const char* const after = AfterCurrentName(name + 1, end)) {
          Fields(*FCurrent).FValid = true;  // EndElement's common case
          CloseCurrent();
          p = after;
          continue;
        }
        const char* const nameEnd = PlainNameEnd(name + 1, end);
        if (!nameEnd || *nameEnd != '>') break;
        EndElement({name + 1, static_cast<size_t>(nameEnd - name - 1)}, parser);
        p = nameEnd + 1;
        continue;
      }
      const char* const nameEnd = PlainNameEnd(name, end);
      if (!nameEnd) break;
      size_t count = 0;
      const TPlainTagEnd tagEnd = ScanPlainAttributes(nameEnd, end, [&](const TPendingAttr& attribute) {
        if (count == FPlainAttributes.size()) return false;
        attributes[count++] = attribute;
        return true;
      });
      if (tagEnd.Kind == TPlainTagEnd::kOther || tagEnd.Kind == TPlainTagEnd::kInputEnd) break;
      TxmlNode* const element = StartElement({name, static_cast<size_t>(nameEnd - name)}, room);
      if (count != 0) Fields(*element).FAttr = TableOf({attributes, count}, tokenizer, page);
      if (tagEnd.Kind == TPlainTagEnd::kSelfClosing) {
        EndSelfClosing();
        p = tagEnd.At + 2;
      } else {
        p = tagEnd.At + 1;
      }
    }
    rootTextRead = rootText;
    tokenizer.ResumeAt(p);
  }

  // The attribute table of a start tag: exactly its records, reporting the room the reused table had. In
  // the loop that builds the tree, as most start tags with attributes have few.
  TD_READER_INLINE static std::unique_ptr<TAttrTable> TableOf(std::span<const TPendingAttr> attributes,
                                                              TxmlTokenizer& tokenizer,
                                                              const TCodePage& page) {
    const bool keepsAscii = page.KeepsAscii();
    const size_t count = attributes.size();
    const int held = tokenizer.TableRoom();
    // Mostly the table before was handed over, and the new one's first growth step holds the records.
    const int firstRoom = TAttrTable::GrownRoom(0);
    const bool firstStep = held == 0 && count <= static_cast<size_t>(firstRoom);
    const int room = firstStep ? firstRoom : RoomAfterAdding(held, count);
    auto table = TAttrTable::WithRecordsInBlock(count, room);
    // Plain pointers, which the byte stores into the records cannot change, so they stay in registers.
    TAttrTable* const filled = table.get();
    TAttrRecord* const records = filled->BlockRecords();
    const TPendingAttr* const pending = attributes.data();
    const char* const inputEnd = tokenizer.InputEnd();
    // Settled bytes widen to the same text on a page that keeps ASCII, and preparing leaves them so there.
    uint32_t settledValues = 0;
    size_t i = 0;
    try {
      for (; i < count; ++i) {
        const TPendingAttr& attribute = pending[i];
        // Filled in place, new: no temporaries to move, no tests of texts already held.
        TAttrRecord& record = *std::construct_at(records + i);
        const std::string_view key = attribute.Key;
        const std::string_view value = attribute.Value;
        if (keepsAscii && attribute.Settled && key.size() <= TTreeText::kInlineRoom &&
            value.size() <= TTreeText16::kInlineRoom && FitsInlineRooms(key, value, inputEnd)) {
          // The common record: both texts inside it, the value widened by zero extension, each copied as
          // a whole room from the input.
          record.Name.AssignInlineRoom(key.data(), key.size());
          WidenInlineRoom(record.Value, value);
        } else {
          FillRecord(record, attribute, page, *filled);
        }
        if (i < 32) settledValues |= uint32_t{attribute.Settled} << i;
      }
    } catch (...) {
      filled->FCount = static_cast<uint32_t>(i + 1);  // the records made so far, which the table then frees
      throw;
    }
    filled->FCount = static_cast<uint32_t>(count);
    filled->FSettledValues = keepsAscii ? settledValues : 0;
    tokenizer.ReleaseTable();  // the next start tag reads into a new table
    return table;
  }

  // Makes a new node the current node's last child; yields it.
  TD_READER_INLINE TxmlNode* AddChild() {
    auto child = TNodeAccess::New();
    Fields(*child).FParent = FCurrent;
    Fields(*child).FValid = false;
    TChildList& own = Fields(*FCurrent).FNodes;
    const bool gathering = Gathering();
    if (own.empty() && !gathering)
      own.push_back(child.get());  // the first child: no allocation
    else if (gathering && FChildren.size() != FChildren.capacity())
      FChildren.push_back(child.get());  // a later child, with room for it
    else
      Gather(child.get());
    return child.release();  // owned through the current node's list or the gathered list
  }
  // Makes a new element the current node's last child and the current node.
  TD_READER_INLINE TxmlNode* Open() {
    FCurrent = AddChild();
    return FCurrent;
  }
  // Closes the current node (not the root); its parent becomes the current node.
  void CloseCurrent() {
    LinkChildren();
    FCurrent = Fields(*FCurrent).FParent;
  }
  // Closes the open elements below ancestor, which becomes the current node.
  void CloseTo(const TxmlNode* ancestor) {
    while (FCurrent != ancestor) {
      LinkChildren();
      FCurrent = Fields(*FCurrent).FParent;
    }
  }

 private:
  // An open element with children gathered, from the first of them on.
  struct TGathered {
    const TxmlNode* Element;
    size_t First;
  };

  // Adds child to the current node's gathered children, gathering them from here on when child is the
  // second one.
  [[gnu::noinline]] void Gather(TxmlNode* child) {
    TChildList& own = Fields(*FCurrent).FNodes;
    const bool gathering = Gathering();
    // Room first, so that a failure changes nothing.
    const size_t needed = FChildren.size() + own.size() + 1;
    if (needed > FChildren.capacity()) FChildren.reserve(std::max(needed, 2 * FChildren.capacity()));
    if (!gathering && FGathering.size() == FGathering.capacity())
      FGathering.reserve(std::max<size_t>(8, 2 * FGathering.capacity()));
    if (!gathering) {
      FGathering.push_back({FCurrent, FChildren.size()});
      FChildren.push_back(own[0]);  // the first child joins the gathered ones
      own.clear();
    }
    FChildren.push_back(child);
  }
  // True when the current node's children are gathered: the last gathering element is the innermost,
  // as everything below it is linked already.
  bool Gathering() const { return !FGathering.empty() && FGathering.back().Element == FCurrent; }
  void LinkChildren() {
    if (!Gathering()) return;  // a single child is in the list already
    const size_t first = FGathering.back().First;
    Fields(*FCurrent).FNodes.assign(FChildren.data() + first, FChildren.data() + FChildren.size());
    FChildren.resize(first);
    FGathering.pop_back();
  }
  void DropChildren() {
    if (!Gathering()) return;
    const size_t first = FGathering.back().First;
    for (size_t i = first; i < FChildren.size(); ++i) delete FChildren[i];
    FChildren.resize(first);
    FGathering.pop_back();
  }

  TxmlNode* const FRoot;
  TxmlNode* FCurrent;
  std::array<TPendingAttr, 32> FPlainAttributes;  // the attributes of the start tag ReadPlain reads
  std::vector<TxmlNode*> FChildren;
  std::vector<TGathered> FGathering;  // the open elements that gather children, outermost first
};

TD_READER_INLINE std::unique_ptr<TAttrTable> TxmlParser::TakeAttributes() {
  return TOpenElements::TableOf(FTokenizer->Attributes(), *FTokenizer, *FCodePage);
}

void TxmlParser::Parse() {
  TShapeEdits::Note();  // the root's children are replaced
  FRoot->Clear();
  FStoppedBeforeEnd = false;
  bool rootTextRead = false;  // a root given with a text of its own has dropped nothing
  TOpenElements open(FRoot);
  TxmlTokenizer& tokenizer = *FTokenizer;  // held here, not loaded again after each store into the tree
  const TCodePage& page = *FCodePage;
  TxmlToken token;
  for (;;) {
    if (const char* const plain = tokenizer.PlainStart())
      open.ReadPlain(plain, tokenizer, page, *this, rootTextRead);
    tokenizer.NextToken(token);
    switch (token.TokenType) {
      case xtTag: {
        TxmlNode* const element = open.StartElement(token.Value, TInlineRooms::Of(token.Value, tokenizer));
        if (!tokenizer.Attributes().empty()) Fields(*element).FAttr = TakeAttributes();
        break;
      }
      case xtEndTag:
        if (IsWord(token.Value, '/', '>'))
          open.EndSelfClosing();
        else
          open.EndElement(token.Value, *this);
        break;
      case xtComment: {
        TxmlNode* comment = open.AddChild();
        Fields(*comment).FNodeType = xnComment;
        Fields(*comment).FValue.AssignNew(token.Value);
        Fields(*comment).FValid = true;
        break;
      }
      case xtText:
        open.Text(token.Value, TInlineRooms::Of(token.Value, tokenizer), tokenizer, rootTextRead);
        break;
      case xtNone:
        tokenizer.ReleaseTable();
        return;
    }
    if (token.Value.empty()) {
      FStoppedBeforeEnd = tokenizer.HasUnreadContent();
      break;
    }
  }
  tokenizer.ReleaseTable();
}

TxmlNode* TxmlParser::CloseElement(TxmlNode* current, std::string_view name) const {
  const auto closedBy = [this](TxmlNode* closed) {
    Fields(*closed).FValid = true;
    return closed == FRoot ? FRoot : Fields(*closed).FParent;
  };
  // Equal bytes are equal names: the name rule is asked only when the bytes differ. Most end tags close
  // the current element with its name as written.
  if (Fields(*current).FName == name) return closedBy(current);
  std::optional<TNameMatcher> matcher;
  const auto closes = [&](const TxmlNode* node) {
    if (Fields(*node).FName == name) return true;
    if (!matcher) matcher.emplace(name);
    return matcher->Matches(Fields(*node).FName);
  };
  TxmlNode* closed = current;
  while (!closes(closed)) {
    if (closed == FRoot) return FRoot;
    closed = Fields(*closed).FParent;
  }
  return closedBy(closed);
}

size_t TxmlParser::LoadFromBuffer(std::string_view bytes) {
  FCodePage = &SystemCodePage();
  FTokenizer->Begin(bytes);
  Parse();
  const size_t consumed = FTokenizer->Consumed();
  FTokenizer->End();
  return consumed;
}

void TxmlParser::LoadFromStream(TStream& stream) {
  const int64_t start = stream.GetPosition();
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    const std::string_view all = memory->Data();
    const size_t from = std::min(static_cast<size_t>(start), all.size());
    stream.SetPosition(start + static_cast<int64_t>(LoadFromBuffer(all.substr(from))));
    return;
  }
  const std::string bytes = stream.ReadToEnd();
  stream.SetPosition(start + static_cast<int64_t>(LoadFromBuffer(bytes)));
}

// The file's pages go back to the system as reading passes them: the tree holds copies of what it keeps,
// so a large file's text and its tree never need their whole memory at once.
void TxmlParser::LoadFromFile(std::u16string_view fileName) {
  std::optional<TPageBytes> bytes = ReadFilePagesIfExists(fileName);
  if (!bytes) return;
  struct TGivingBack {
    TxmlTokenizer& tokenizer;
    ~TGivingBack() { tokenizer.GiveBackPassedInput(nullptr); }
  } const givingBack{*FTokenizer};
  FTokenizer->GiveBackPassedInput(&*bytes);
  LoadFromBuffer(bytes->View());
}

void TxmlParser::SaveToFile(std::u16string_view fileName) {
  FRoot->SaveToFile(fileName, {}, kStandardWriteOptions);
}

TDroppedContent TxmlParser::DroppedContent() const {
  return FTokenizer->Dropped();
}

std::string_view DroppedKindText(TDroppedKind kind) {
  switch (kind) {
    case TDroppedKind::None:
      return {};
    case TDroppedKind::Text:
      return "text before or between child elements";
    case TDroppedKind::CDataSection:
      return "a CDATA section";
    case TDroppedKind::ProcessingInstruction:
      return "a processing instruction";
    case TDroppedKind::DocumentType:
      return "a DOCTYPE declaration";
    case TDroppedKind::Declaration:
      return "a declaration";
  }
  return {};
}

TxmlNodePtr LoadXMLFile(std::u16string_view fileName, TReadReport* report) {
  TxmlParser parser;
  parser.LoadFromFile(fileName);
  if (report) *report = {parser.StoppedBeforeEnd(), parser.DroppedContent()};
  return parser.TakeRoot();
}

void TxmlNode::LoadFromFile(std::u16string_view fileName, std::string_view /*encoding*/) {
  TxmlParser parser(this);
  parser.LoadFromFile(fileName);
}

}  // namespace td
