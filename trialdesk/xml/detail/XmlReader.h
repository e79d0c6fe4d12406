// The reader's tokenizer: its tokens and work state. It scans the whole input in place, with one byte
// of lookahead and a one-byte pushback; words are views into the input, copied into a scratch buffer only
// where the reading rules change or splice bytes. The common shapes of markup are read in one pass, and
// the routines that follow the rules byte by byte take over at the first byte those passes do not expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/xml/xXML.h"

namespace td {

class TPageBytes;
namespace byte_classes {
enum TByteClass : uint8_t;  // trialdesk/xml/detail/ByteClasses.h
}

enum TxmlTokenType { xtTag, xtEndTag, xtComment, xtText, xtNone };

// The value of the end token of a self-closing tag.
inline constexpr std::string_view kSelfClosingEnd = "/>";

struct TxmlToken {
  TxmlTokenType TokenType = xtNone;
  // A view into the input or the tokenizer's buffers, good until the next token is read.
  std::string_view Value;
};

// A word being read: a stretch of the input while its bytes are taken in order, else a copy.
class TReaderWord {
 public:
  void Clear() {
    FBegin = FEnd = nullptr;
    FCopied = false;
  }
  // Appends `length` input bytes starting at `at`.
  void Append(const char* at, size_t length) {
    if (length == 0) return;
    if (FCopied) {
      FCopy.append(at, length);
    } else if (FBegin == FEnd) {
      FBegin = at;
      FEnd = at + length;
    } else if (at == FEnd) {
      FEnd += length;
    } else {
      Spill();
      FCopy.append(at, length);
    }
  }
  // Appends a byte that does not stand in the input at this place.
  void AppendOther(char c) {
    if (!FCopied) Spill();
    FCopy.push_back(c);
  }
  void Assign(const TReaderWord& other) {
    FBegin = other.FBegin;
    FEnd = other.FEnd;
    FCopied = other.FCopied;
    if (FCopied) FCopy.assign(other.FCopy);
  }
  bool IsEmpty() const { return FCopied ? FCopy.empty() : FBegin == FEnd; }
  // True when the word is a copy: its view goes stale when the word changes.
  bool IsCopied() const { return FCopied; }
  std::string_view View() const {
    return FCopied ? std::string_view(FCopy) : std::string_view(FBegin, static_cast<size_t>(FEnd - FBegin));
  }

 private:
  void Spill() {
    FCopy.assign(FBegin, static_cast<size_t>(FEnd - FBegin));
    FCopied = true;
  }

  const char* FBegin = nullptr;
  const char* FEnd = nullptr;
  bool FCopied = false;
  std::string FCopy;  // keeps its room from word to word
};

// One attribute of the tag being read, as views that stay good until the next tag.
struct TPendingAttr {
  std::string_view Key;
  std::string_view Value;
  // The value is known to be settled (see TxmlNode::Prepare); key and value are then stretches of the input.
  bool Settled = false;
};

// The tokenizer over one input held in memory.
class TxmlTokenizer {
 public:
  // Chooses between the one-pass reading of the common shapes of markup (the fast path) and reading
  // every byte by the rules, for the inputs that follow; both build the same tree.
  void UseFastPath(bool on) { FFastPath = on; }

  // Has the pages of the next input given back while reading passes them (the input must be their
  // bytes); null stops that. Nothing before the token being read is looked at again.
  void GiveBackPassedInput(TPageBytes* pages) { FPassedPages = pages; }
  // Starts reading bytes: the pending byte is dropped and the first byte is read.
  void Begin(std::string_view bytes);
  // Forgets the input (the current byte stays, as a new input may be empty).
  void End() { FBegin = FCur = FEnd = nullptr; }
  // Reads the next token; the attributes of a start tag are left in Attributes().
  void NextToken(TxmlToken& token);

  // The attributes of the last start tag read, kept until the next tag or declaration begins.
  const std::vector<TPendingAttr>& Attributes() const { return FAttrs; }
  // The end of the input, up to which the bytes after a stretch of it may be read.
  const char* InputEnd() const { return FEnd; }
  // Where the tree's builder may read plain markup straight from the input: the current byte, when the
  // fast path is on and no byte is pending; else null. The builder reads no further than up to
  // PlainStop() and then hands the reading back with ResumeAt.
  const char* PlainStart() const { return FFastPath && !FEOF && !FPrevWord ? CurrentByte() : nullptr; }
  // Tokens from here on give passed pages back first.
  const char* PlainStop() const { return FGiveBackAfter; }
  // Goes on reading at p, as if every byte before it had been read.
  void ResumeAt(const char* p) { MoveTo(p); }
  // True when text is a stretch of the input followed there by enough bytes to make `bytes` bytes in all.
  bool InputHolds(std::string_view text, size_t bytes) const {
    return Within(text.data()) && static_cast<size_t>(FEnd - text.data()) >= bytes;
  }
  // The room the reused attribute table reports: a start tag with attributes hands the table over (the
  // next one starts empty), a declaration clears it, keeping its room.
  int TableRoom() const { return FTableRoom; }
  void ReleaseTable() { FTableRoom = 0; }
  const AnsiString& Encoding() const { return FEncoding; }
  // The number of input bytes used.
  size_t Consumed() const { return static_cast<size_t>(FCur - FBegin); }
  // True when input bytes other than blanks are left unread.
  bool HasUnreadContent() const;
  // The first content left out of the tree since Begin.
  const TDroppedContent& Dropped() const { return FDropped; }
  // Notes that text standing at `text` (a view into the input, or a copy) replaced non-blank text.
  void NoteReplacedText(std::string_view text) {
    if (!FDropped) NoteDropped(TDroppedKind::Text, Within(text.data()) ? text.data() : CurrentByte());
  }

 private:
  bool ReadChar() {
    if (FEOF) return false;
    if (FCur == FEnd) {
      FEOF = true;
      return false;
    }
    FLastChar = *FCur++;
    return true;
  }
  // The current byte's place in the input.
  const char* CurrentByte() const { return FCur - 1; }
  // Appends the current byte and every following byte up to the next one of the class `stops` to word,
  // leaving that byte current. Yields false when the input ended first.
  bool TakeRun(TReaderWord& word, byte_classes::TByteClass stops);
  // The same up to the byte at p.
  bool TakeRunTo(TReaderWord& word, const char* p);
  // Makes the byte at p current, as if every byte before it had been read; at the end of the input the
  // last byte stays current and the input is used up.
  void MoveTo(const char* p) {
    FCur = p + 1;
    if (p == FEnd) {
      FCur = p;
      FEOF = true;
    }
    FLastChar = *(FCur - 1);
  }

  // The common shapes ("<name" with attributes name="value", "</name>", a comment), each read in one pass.
  // They yield false (a null end) where the input takes another shape, with the current byte where the
  // routines below go on by the rules.
  bool ReadPlainTag(TxmlToken& token);
  bool ReadPlainComment(TxmlToken& token);
  bool ReadPlainAttributes();
  bool ReadTokenByRule(TxmlToken& token);

  std::string_view ReadWord();
  std::string_view ReadName();
  std::string_view ReadQuoted();
  void ReadAttributes(bool keep);
  std::string_view ReadComment();
  // Drops the attributes of the tag before, as a tag's (or a declaration's) attributes begin.
  void ForgetAttributes() {
    FAttrs.clear();
    if (!FAttrCopies.empty()) FAttrCopies.clear();
  }
  void AddAttribute(const TReaderWord& key, std::string_view value, bool valueCopied) {
    FAttrs.push_back({Stable(key.View(), key.IsCopied()), Stable(value, valueCopied)});
  }
  // The text itself, or, when it is a word's copy, a copy of it that stays good until the next tag.
  std::string_view Stable(std::string_view text, bool copied) {
    return copied ? std::string_view(FAttrCopies.emplace_back(text)) : text;
  }
  void ReadDeclaration();
  // The kind of declaration whose opening ("<?" or "<!") was just read, with the byte after it current.
  TDroppedKind DeclarationKind(char opening) const;
  void NoteDropped(TDroppedKind kind, const char* at);
  void GiveBackPassed();
  void ScheduleGiveBack();
  bool Within(const char* p) const { return p >= FBegin && p < FEnd; }

  bool FFastPath = true;
  const char* FBegin = nullptr;
  const char* FCur = nullptr;  // the byte after the current one
  const char* FEnd = nullptr;
  char FLastChar = 0;
  bool FEOF = true;
  const char* FPrevWord = nullptr;  // the pending byte, if any
  AnsiString FEncoding;
  TReaderWord FWord;      // words
  TReaderWord FQuoted;    // quoted attribute values
  TReaderWord FAttrWord;  // the attribute reader's current word
  TReaderWord FAttrKey;   // the attribute reader's current key
  TReaderWord FName;      // names
  std::vector<TPendingAttr> FAttrs;
  std::deque<std::string> FAttrCopies;  // attribute texts that are not stretches of the input
  int FTableRoom = 0;
  TDroppedContent FDropped;
  TPageBytes* FPassedPages = nullptr;
  const char* FGiveBackAfter = nullptr;  // passed pages next go back once reading is past this byte (<= FEnd)
  const char* FLinesCounted = nullptr;   // the line ends before this place are counted
  ptrdiff_t FLinesBefore = 0;            // in the bytes given back: their line ends
};

// Chooses the reader's path for a parser, so that checks can read each input both ways.
struct TxmlReaderPath {
  static void UseFastPath(TxmlParser& parser, bool on) { parser.FTokenizer->UseFastPath(on); }
};

}  // namespace td
