// The program entry on Windows: COM on the main thread, the one window, the message loop. The
// program takes no command line.
#include <windows.h>

#include "trialdesk/app/uTrialdesk_win32.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/platform/Paths.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  // A single-threaded apartment on the main thread until the window is gone.
  const td::TComInitializer com;
  td::TForm1 form(td::ProgramFolder());
  form.Show(showCommand);
  return td::RunMessageLoop();
}
