// The real message boxes of a window face; the face's platform file implements them.
#pragma once

#include "trialdesk/app/AppMessages.h"

namespace td {

// Shows a modal box of the given kind with text, an OK button and the application's title.
void ShowMessageBox(TMessageKind kind, const UnicodeString& text);

// The application's title: TitleFromProgramFile of the running program file.
UnicodeString ApplicationTitle();

}  // namespace td
