/*
 * Defines the word, trim and replace functions so that each call raises Exception whatever its
 * arguments, which are left unread. The signatures equal those in xml/DelimitedWords.cpp, so a
 * program can link just one of the two sources. TCharSet and TWordReader have their code in the
 * header and work with either.
 */
#include "DelimitedWords.h"
namespace td {
int DelimitedWordStart(std::u16string_view, int, const TCharSet&) { throw Exception("not implemented yet"); }
int DelimitedWordStart(std::string_view, int, const TCharSet&) { throw Exception("not implemented yet"); }
int DelimitedWordCount(std::u16string_view, const TCharSet&) { throw Exception("not implemented yet"); }
int DelimitedWordCount(std::string_view, const TCharSet&) { throw Exception("not implemented yet"); }
UnicodeString DelimitedWord(std::u16string_view, int, const TCharSet&) { throw Exception("not implemented yet"); }
AnsiString DelimitedWord(std::string_view, int, const TCharSet&) { throw Exception("not implemented yet"); }
UnicodeString TrimDelimiters(std::u16string_view, const TCharSet&) { throw Exception("not implemented yet"); }
AnsiString TrimDelimiters(std::string_view, const TCharSet&) { throw Exception("not implemented yet"); }
// Raises before the string is touched, so the caller's text keeps its value.
void TrimDelimiters(UnicodeString&, const TCharSet&) { throw Exception("not implemented yet"); }
void TrimDelimiters(AnsiString&, const TCharSet&) { throw Exception("not implemented yet"); }
UnicodeString ReplaceAll(std::u16string_view, std::u16string_view, std::u16string_view) { throw Exception("not implemented yet"); }
AnsiString ReplaceAll(std::string_view, std::string_view, std::string_view) { throw Exception("not implemented yet"); }
}  // namespace td
