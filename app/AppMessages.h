// What the user sees: the simple message box, the application's default error report and the
// application's title. Both boxes go through one replaceable handler so that tests can capture the
// texts instead of showing modal boxes.
#pragma once

#include <QString>
#include <functional>

namespace td {

enum class TMessageKind {
  Message,      // the simple message box: text, OK, the application's title, centred on the screen
  ErrorReport,  // the default error report for an error that escaped a handler
};

using TMessageHandler = std::function<void(TMessageKind kind, const QString& text)>;

// Routes every message to handler (an empty handler restores the boxes); returns the previous one.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// Shows text in the simple message box.
void ShowMessage(const QString& text);

// Shows the default error report for the exception being handled; call only inside a catch block.
void HandleException();

// Runs a handler; an error escaping it goes to the default error report, and the program goes on.
void RunHandler(const std::function<void()>& handler);

// The program file's name up to its first period, every character after the first in lower case.
QString TitleFromProgramFile(const QString& fileName);

// The application's title, from the running program's file name.
QString ApplicationTitle();

}  // namespace td
