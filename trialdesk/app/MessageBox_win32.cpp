// The message boxes on Windows.
#include "trialdesk/app/MessageBox.h"

#include <windows.h>

#include <string>

#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

// The message boxes on Windows: modal to the active window of the program, if any.
void ShowMessageBox(TMessageKind kind, const UnicodeString& text) {
  const HWND owner = GetActiveWindow();
  const UINT icon = kind == TMessageKind::ErrorReport ? MB_ICONERROR : 0;
  MessageBoxW(owner, ToWide(text).c_str(), ToWide(ApplicationTitle()).c_str(),
              MB_OK | icon | (owner ? MB_APPLMODAL : MB_TASKMODAL));
}

UnicodeString ApplicationTitle() {
  std::wstring fileName(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, fileName.data(), static_cast<DWORD>(fileName.size()));
    if (length < fileName.size()) {
      fileName.resize(length);
      break;
    }
    fileName.resize(fileName.size() * 2);
  }
  return TitleFromProgramFile(FromWide(fileName));
}

}  // namespace td
