// The program entry: the application with COM on the main thread, the one window, the event loop.
#include <QApplication>

#include "app/uTrialdesk.h"
#include "com/ObjBase.h"
#include "platform/Paths.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // A single-threaded apartment on the main thread until the window is gone.
  const td::TComInitializer com;
  td::TForm1 form(td::ProgramFolder());
  form.show();
  return QApplication::exec();
}
