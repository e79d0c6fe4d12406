#include "trialdesk/app/AppMessages.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "trialdesk/app/MessageBox.h"

namespace td {

namespace {

TMessageHandler& CurrentHandler() {
  static TMessageHandler handler;
  return handler;
}

void Deliver(TMessageKind kind, const UnicodeString& text) {
  if (const TMessageHandler& handler = CurrentHandler()) {
    handler(kind, text);
    return;
  }
  ShowMessageBox(kind, text);
}

// Surrogates stay as they are: a lone half has no case.
char16_t LowerCase(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char16_t>(std::towlower(static_cast<std::wint_t>(c)));
}

}  // namespace

TMessageHandler SetMessageHandler(TMessageHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

void ShowMessage(const UnicodeString& text) {
  Deliver(TMessageKind::Message, text);
}

void ShowErrorReport(const UnicodeString& text) {
  Deliver(TMessageKind::ErrorReport, text);
}

UnicodeString TitleFromProgramFile(std::u16string_view fileName) {
  const size_t delimiter = fileName.find_last_of(u"\\/");
  std::u16string_view name =
      delimiter == std::u16string_view::npos ? fileName : fileName.substr(delimiter + 1);
  name = name.substr(0, name.find(u'.'));
  UnicodeString title(name);
  if (title.size() > 1) std::transform(title.begin() + 1, title.end(), title.begin() + 1, LowerCase);
  return title;
}

}  // namespace td
