// The forgiving reader: a byte-at-a-time tokenizer with one byte of lookahead and a one-word pushback,
// run straight over the whole input held in memory.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/TextCompare.h"
#include "xml/xXML.h"

namespace td {

namespace {

// Turns a byte sequence into a node tree, keeping going on malformed markup. The load methods pass
// the bytes to BeginTokens, and Parse then calls GetToken until the input ends or a token has an
// empty value. GetToken works through ReadWord, ReadName, ReadAttributes and ReadComment, which
// share one cursor: FLastChar is the byte under examination, FCur points just after it, and
// FPrevWord holds a byte read too early. Each routine starts where the one before it stopped, so
// their order matters. They build their words in separate buffers, so a word stays readable while
// another routine runs.
constexpr int kDefaultBufferSize = 16384;

using ByteTable = std::array<bool, 256>;

// Lists that begin with "\0" are passed with an explicit length, since a plain C string would end
// at that first byte.
constexpr ByteTable MakeTable(std::string_view bytes) {
  ByteTable table{};
  // Where char is signed, a byte such as 0xE9 would be a negative index without the cast.
  for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// Bytes that end names and attribute words.
constexpr ByteTable kDelimiters = MakeTable(std::string_view("\0\t\n\r />", 7));
// Bytes that need a look of their own in each routine; runs of other bytes are copied in one go.
constexpr ByteTable kWordStops = MakeTable("</>");
constexpr ByteTable kQuotedStops = MakeTable("\"\n\r");
// '!' is not a stop: after the first position it is an ordinary name byte, so "a!b" is one name.
constexpr ByteTable kNameStops = MakeTable(std::string_view("\0\t\n\r />?-", 9));
constexpr ByteTable kAttributeStops = MakeTable(std::string_view("\0\t\n\r />\"=", 9));

bool IsDelimiter(char c) {
  return kDelimiters[static_cast<unsigned char>(c)];
}

// Tabs and line breaks do not count as blank, so a word holding one is text. An empty word is
// blank, which lets GetToken pass over the empty words ReadWord can yield.
bool IsBlank(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return c == ' '; });
}

}  // namespace

// ---- TBufferedString ----

TBufferedString::TBufferedString(int bufferSize)
    : FString(static_cast<size_t>(bufferSize > 0 ? bufferSize : kDefaultBufferSize), '\0'),
      FBuffer(bufferSize > 0 ? bufferSize : kDefaultBufferSize) {}

void TBufferedString::GrowBy(size_t needed) {
  // At least one growth step, and never less than half the room again, so that a single huge word
  // costs linear time rather than a copy per step.
  const size_t room = FString.size();
  // With a growth step of 16384, a room of 16384 grows to 32768, while a room of 65536 grows by
  // half to 98304.
  const size_t step = std::max({static_cast<size_t>(FBuffer), room / 2, needed});
  FString.resize(room + step);
}

// data must not point into this buffer, because growing may move the characters before they are
// copied.
size_t TBufferedString::WriteBuf(const char* data, size_t length) {
  if (length == 0) return 0;
  // Asks for the missing bytes plus one growth step, so that small writes following a large one
  // find room.
  if (FString.size() < FPosition + length)
    GrowBy(FPosition + length - FString.size() + static_cast<size_t>(FBuffer));
  std::memcpy(FString.data() + FPosition, data, length);
  FPosition += length;
  return length;
}

// ---- TxmlParser ----

TxmlParser::TxmlParser(TxmlNode* root) : FRoot(root) {
  if (!FRoot) {
    FOwnedRoot = std::make_unique<TxmlNode>();
    FOwnedRoot->SetName("Root");
    FRoot = FOwnedRoot.get();
  }
}

TxmlParser::~TxmlParser() = default;

// FEOF is set by the attempt to read past the last byte, not by reading that byte. While FEOF is
// false, FLastChar is therefore still waiting to be handled, even when FCur equals FEnd.
inline bool TxmlParser::ReadChar() {
  if (FEOF) return false;
  if (FCur == FEnd) {
    FEOF = true;
    return false;
  }
  FLastChar = *FCur++;
  return true;
}

// The first byte is taken without a look at stops. Callers rely on this to get past a stop byte
// that has no special meaning in their present state. A byte must have been read before the call,
// since the run begins at FCur - 1.
inline bool TxmlParser::CopyRun(TBufferedString& buffer, const bool* stops) {
  // The current byte is not a stop byte: take it and every following byte up to the next stop.
  const char* runStart = FCur - 1;
  const char* p = FCur;
  while (p != FEnd && !stops[static_cast<unsigned char>(*p)]) ++p;
  const auto length = static_cast<size_t>(p - runStart);
  if (buffer.FPosition + length <= buffer.FString.size()) {
    std::memcpy(buffer.FString.data() + buffer.FPosition, runStart, length);
    buffer.FPosition += length;
  } else {
    buffer.WriteBuf(runStart, length);
  }
  // The last byte is already in the buffer, so FEOF is set here at once; otherwise the caller
  // would handle that byte a second time.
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

std::string_view TxmlParser::ReadWord() {
  TBufferedString& word = FStrings[0].Clear();
  // What waits here is a '/' whose '>' is the current byte, so the word becomes "/>" in the '>'
  // case below.
  if (!FPrevWord.empty()) {
    word.WriteString(FPrevWord);
    FPrevWord.clear();
  }
  for (;;) {
    switch (FLastChar) {
      case '<':
        // Text before the '<' is returned first. The '<' stays current and starts the next word.
        if (!word.IsEmpty()) return word.View();
        word.WriteChar('<');
        if (ReadChar()) {
          // Telling "<" from "</" takes one byte more. If that byte is not '/', it is the first
          // byte of the name, and ReadName picks it up from FPrevWord.
          if (FLastChar == '/')
            word.WriteChar('/');
          else
            FPrevWord.assign(1, FLastChar);
        }
        return word.View();
      case '/':
        if (ReadChar()) {
          // In "x/>" the word "x" is returned now and "/>" by the next call. In "a/b" the slash is
          // plain text and the word goes on.
          if (FLastChar == '>') {
            FPrevWord.assign(1, '/');
            return word.View();
          }
          word.WriteChar('/');
          word.WriteChar(FLastChar);
        }
        break;
      case '>':
        if (word.IsChar('/')) {
          word.WriteChar('>');
          ReadChar();
        } else if (word.IsEmpty()) {
          // The '>' stays current here; GetToken steps over it after taking the word as text.
          word.WriteChar('>');
        }
        return word.View();
      default:
        if (!CopyRun(word, kWordStops.data())) return word.View();
        continue;  // the stop byte is current: look at it
    }
    if (!ReadChar()) return word.View();
  }
}

// Expects the byte before the name to be current, or already waiting in FPrevWord, and leaves the
// byte that ended the name current for ReadAttributes or ReadComment.
std::string_view TxmlParser::ReadName() {
  TBufferedString& name = FStrings[4].Clear();
  name.WriteString(FPrevWord);
  FPrevWord.clear();
  if (!ReadChar()) return name.View();
  for (;;) {
    const char c = FLastChar;
    if (c == '?') {
      // A '?' replaces whatever was gathered, so "<?xml" yields "?" and leaves "xml" to be read as
      // an attribute word.
      name.Clear().WriteChar('?');
      break;
    }
    if (c == '-') {
      name.WriteChar(c);
      // The second '-' is still current, and ReadComment begins by reading the byte after it.
      if (name.IsString("!--")) break;
    } else if (IsDelimiter(c) || name.IsChar('?') || name.IsChar('!')) {
      break;
    } else if (c == '!' && name.IsEmpty()) {
      name.WriteChar(c);  // "!" stops at the next byte that is not '?' or '-'
    } else {
      // The name can no longer be "?" or "!": only a delimiter, '?' or '-' needs a look of its own.
      if (!CopyRun(name, kNameStops.data())) break;
      continue;  // the stop byte is current: look at it
    }
    if (!ReadChar()) break;
  }
  return name.View();
}

// Starts with the opening quote current and ends with the closing one current, which the caller
// then steps over. Each line break byte becomes one space, so a carriage return and line feed give
// two. If the input ends first, the value read so far is returned.
std::string_view TxmlParser::ReadQuoted() {
  TBufferedString& value = FStrings[1].Clear();
  while (ReadChar()) {
    char c = FLastChar;
    if (c == '"') break;
    if (c == '\n' || c == '\r') {
      value.WriteChar(' ');
      continue;
    }
    if (!CopyRun(value, kQuotedStops.data())) break;
    // The stop byte is current but not yet taken: look at it as if just read.
    c = FLastChar;
    if (c == '"') break;
    value.WriteChar(' ');  // a line feed or carriage return
  }
  return value.View();
}

// For a="1" b=2> the '=' copies "a" to key, and the quote adds a with "1" at once. The value 2 has
// no quotes, so it is added when the '>' ends it. With a null table the same bytes are consumed
// and nothing is stored, as end tags need.
void TxmlParser::ReadAttributes(TStrAttrHash* table) {
  TBufferedString& word = FStrings[2].Clear();
  TBufferedString& key = FStrings[3].Clear();
  const TCodePage& page = SystemCodePage();
  bool afterDelimiter = false;
  bool expectingValue = false;
  for (;;) {
    const char c = FLastChar;
    if (c == '"' && expectingValue) {
      const std::string_view value = ReadQuoted();
      // With the quote right after '=', word still holds the key, because '=' copies it without
      // clearing it.
      if (table) table->Add(word.GetData(), page.Widen(value));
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
            FPrevWord.assign(1, '/');
            ended = true;  // the '>' stays current
          } else {
            // In p=/x the word still holds "p" at this point and has to go before the value
            // starts. In p=a/b there is no delimiter before the slash, so "a" is kept and the
            // value becomes "a/b".
            if (wasAfterDelimiter) word.Clear();
            word.WriteChar('/');
            word.WriteChar(FLastChar);
            afterDelimiter = false;
            slashWithOtherByte = true;
          }
        }
      } else if (c == '>') {
        ended = true;
        ReadChar();
      }
      // Adds a value written without quotes. wasAfterDelimiter means no value byte came since the
      // '=' or the last blank, so a=> adds nothing.
      if (!slashWithOtherByte && !wasAfterDelimiter && expectingValue) {
        if (table) table->Add(key.GetData(), page.Widen(word.View()));
        expectingValue = false;
        word.Clear();
      }
      if (ended) return;
    } else if (c == '=' && !expectingValue) {
      // Counting '=' as a delimiter makes the next byte start a new word, the value.
      expectingValue = true;
      afterDelimiter = true;
      key.Clear().CopyBuf(word);
    } else if (afterDelimiter) {
      word.Clear().WriteChar(c);
      afterDelimiter = false;
    } else {
      // Also takes an '=' inside a value, so u=x=1 gives u the value "x=1". A value without quotes
      // that the input cuts off is not added.
      if (!CopyRun(word, kAttributeStops.data())) return;
      continue;  // the stop byte is current: look at it
    }
    if (!ReadChar()) return;
  }
}

std::string_view TxmlParser::ReadComment() {
  FComment.clear();
  for (;;) {
    if (!ReadChar()) break;
    if (FLastChar != '-') {
      // Copies everything up to the next '-' in one step, beginning with the current byte, which
      // lies just before FCur.
      const char* runStart = FCur - 1;
      const char* dash = static_cast<const char*>(std::memchr(FCur, '-', static_cast<size_t>(FEnd - FCur)));
      const char* runEnd = dash ? dash : FEnd;
      FComment.append(runStart, static_cast<size_t>(runEnd - runStart));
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
    if (count == 2 && taken[0] == '-' && taken[1] == '>') break;
    FComment.push_back('-');
    FComment.append(taken, count);
  }
  ReadChar();  // past the '>'
  return FComment;
}

// token.Attr points to a table that is cleared by the next call, so its records must be used or
// moved before then.
void TxmlParser::GetToken(TxmlToken& token) {
  token.TokenType = xtNone;
  token.Value.clear();  // keeps its room: the token is reused from call to call
  if (FCurAttrHash)
    FCurAttrHash->Clear();
  else
    FCurAttrHash = std::make_unique<TStrAttrHash>();
  token.Attr = FCurAttrHash.get();
  while (!FEOF && token.TokenType == xtNone) {
    const std::string_view word = ReadWord();
    if (word == "<") {
      token.Value.assign(ReadName());
      if (token.Value == "?" || token.Value == "!") {
        ReadAttributes(FCurAttrHash.get());
        // The record lies in the table, so its value is read before the table is cleared. A
        // declaration yields no token, and the loop goes on to the next word.
        if (const TAttrRec* encoding = FCurAttrHash->GetAttr("encoding")) FEncoding = Narrow(encoding->Value);
        FCurAttrHash->Clear();
      } else if (token.Value == "!--") {
        token.TokenType = xtComment;
        token.Value.assign(ReadComment());
      } else {
        token.TokenType = xtTag;
        ReadAttributes(FCurAttrHash.get());
      }
    } else if (word == "/>" || word == "</") {
      token.TokenType = xtEndTag;
      if (word == "</") {
        token.Value.assign(ReadName());
        ReadAttributes(nullptr);
      } else {
        // A name read after "</" cannot contain '/', so this value cannot be mistaken for one.
        token.Value = "/>";
      }
    } else if (!IsBlank(word)) {
      token.TokenType = xtText;
      token.Value.assign(word);
      if (word == ">") ReadChar();
    }
  }
}

void TxmlParser::Parse() {
  FRoot->Clear();
  FStoppedBeforeEnd = false;
  TxmlNode* current = FRoot;
  TxmlToken token;
  for (;;) {
    GetToken(token);
    switch (token.TokenType) {
      case xtTag: {
        // The node starts out not valid and becomes valid when its end is found, so an element
        // left open can be recognized later.
        auto* element = new TxmlNode(current);  // owned by its parent from here on
        element->FName = token.Value;
        if (FCurAttrHash->Count() > 0) {
          element->FAttr = std::make_unique<TStrAttrHash>();
          element->FAttr->TakeOver(*FCurAttrHash);  // the work table's memory stays for the next tag
        }
        current = element;
        break;
      }
      case xtEndTag:
        if (token.Value == "/>") {
          current->FValid = true;
          // At the root there is no open element to leave, so a stray "/>" keeps the root current.
          if (current != FRoot) current = current->FParent;
        } else {
          TxmlNode* closed = current;
          // Equal bytes are equal names: the name rule is asked only when the bytes differ.
          const TNameMatcher endName(token.Value);
          const auto closes = [&](const TxmlNode* node) {
            return node->FName == token.Value || endName.Matches(node->FName);
          };
          while (!closes(closed) && closed != FRoot) closed = closed->FParent;
          // In <a><b></a> the search passes b, which stays not valid, marks a as valid and goes on
          // in the parent of a.
          if (closes(closed)) {
            closed->FValid = true;
            current = closed == FRoot ? FRoot : closed->FParent;
          } else {
            // No open element has this name: none is marked valid, and what follows is added under
            // the root.
            current = FRoot;
          }
        }
        break;
      case xtComment: {
        auto* comment = new TxmlNode(current);  // owned by its parent from here on
        comment->FNodeType = xnComment;
        comment->FValue = token.Value;
        comment->FValid = true;
        break;
      }
      case xtText:
        // Replaces earlier text: <a>x<b/>y</a> leaves "y" as the value of a.
        current->FValue = token.Value;
        break;
      case xtNone:
        FCurAttrHash.reset();
        return;
    }
    // A token with an empty value ends the reading after it has been handled. For example, the
    // comment <!----> still gets its node.
    if (token.Value.empty()) {
      FStoppedBeforeEnd = HasUnreadContent();
      break;
    }
  }
  FCurAttrHash.reset();
}

// FLastChar is checked too, since it has been read but not yet handled. Bytes up to the space
// count as blank, so a trailing line feed is not content.
bool TxmlParser::HasUnreadContent() const {
  const auto isContent = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  return !FEOF && (isContent(FLastChar) || std::any_of(FCur, FEnd, isContent));
}

// Keeps pointers into bytes, which must stay in place while tokens are read. The first ReadChar
// makes a byte current, as the routines expect; for empty input it sets FEOF.
void TxmlParser::BeginTokens(std::string_view bytes) {
  FBegin = bytes.data();
  FCur = FBegin;
  FEnd = FBegin + bytes.size();
  FEOF = false;
  FPrevWord.clear();
  ReadChar();
}

size_t TxmlParser::LoadFromBuffer(std::string_view bytes) {
  BeginTokens(bytes);
  Parse();
  // The current byte counts as consumed: for "<!---->x" reading stops with 'x' current and the
  // result is 8.
  const size_t consumed = static_cast<size_t>(FCur - FBegin);
  FBegin = FCur = FEnd = nullptr;
  return consumed;
}

void TxmlParser::LoadFromStream(TStream& stream) {
  const int64_t start = stream.GetPosition();
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    const std::string_view all = memory->Data();
    // A position beyond the end gives an empty view, where substr would otherwise throw.
    const size_t from = std::min(static_cast<size_t>(start), all.size());
    stream.SetPosition(start + static_cast<int64_t>(LoadFromBuffer(all.substr(from))));
    return;
  }
  const std::string bytes = stream.ReadToEnd();
  // ReadToEnd has read the rest of the stream, so the position is set back to match what the
  // parser used.
  stream.SetPosition(start + static_cast<int64_t>(LoadFromBuffer(bytes)));
}

void TxmlParser::LoadFromFile(std::u16string_view fileName) {
  if (const std::optional<std::string> bytes = ReadFileIfExists(fileName)) LoadFromBuffer(*bytes);
}

void TxmlParser::SaveToFile(std::u16string_view fileName) {
  FRoot->SaveToFile(fileName, {}, kStandardWriteOptions);
}

TxmlNodePtr LoadXMLFile(std::u16string_view fileName, bool* stoppedBeforeEnd) {
  TxmlParser parser;
  parser.LoadFromFile(fileName);
  if (stoppedBeforeEnd) *stoppedBeforeEnd = parser.StoppedBeforeEnd();
  return parser.TakeRoot();
}

void TxmlNode::LoadFromFile(std::u16string_view fileName, std::string_view /*encoding*/) {
  // With this node as the given root, its children are replaced while its name and attributes
  // stay.
  TxmlParser parser(this);
  parser.LoadFromFile(fileName);
}

}  // namespace td
