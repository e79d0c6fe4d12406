// The program entry: the application with COM on the main thread, the one window, the event loop.
#include <QApplication>

#include "trialdesk/app/uTrialdesk.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/platform/Paths.h"

int main(int argc, char* argv[]) {
  // The program takes no command line, Qt's own options included: Qt sees only the program's name.
  // The platform stays selectable through QT_QPA_PLATFORM.
  char fallbackName[] = "Trialdesk";
  int argumentCount = 1;
  char* arguments[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
  QApplication application(argumentCount, arguments);
  // A single-threaded apartment on the main thread until the window is gone.
  const td::TComInitializer com;
  td::TForm1 form(td::ProgramFolder());
  form.show();
  return QApplication::exec();
}
