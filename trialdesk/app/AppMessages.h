// What the user sees: the simple message box, the application's default error report and the
// application's title. Both boxes go through one replaceable handler so that tests can capture the
// texts instead of showing modal boxes. Each window face supplies the real boxes (MessageBox.h).
#pragma once

#include <functional>
#include <string_view>

#include "trialdesk/platform/SysUtils.h"

namespace td {

enum class TMessageKind {
  Message,      // the simple message box: text, OK, the application's title, centred on the screen
  ErrorReport,  // the default error report for an error that escaped a handler
};

using TMessageHandler = std::function<void(TMessageKind kind, const UnicodeString& text)>;

// Routes every message to handler (an empty handler restores the boxes); returns the previous one.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// Shows text in the simple message box.
void ShowMessage(const UnicodeString& text);

// Shows text in the default error report.
void ShowErrorReport(const UnicodeString& text);

// The program file's name up to its first period, every character after the first in lower case.
UnicodeString TitleFromProgramFile(std::u16string_view fileName);

}  // namespace td
