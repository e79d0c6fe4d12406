// The program entry: the application with COM on the main thread, the one window, the event loop.
#include <QApplication>

#include "trialdesk/app/uTrialdesk_qt.h"
#include "trialdesk/com/ObjBase.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/detail/StandardOptions.h"

namespace {

constexpr td::TProgramHelp kHelp{
    "trialdesk", "Usage: trialdesk\n",
    "Opens the Trialdesk window: a test bench that converts a source file through the Tabulon\n"
    "converter component and reports the result.\n"
    "\n"
    "The window remembers its source, destination and parameter texts in Trialdesk.xml beside the\n"
    "program, or, when the program's folder cannot be written, in $XDG_CONFIG_HOME/trialdesk\n"
    "(~/.config/trialdesk). At start it converts the test workbook Z:\\0\\Test_xlsx.xlsx.\n"
    "Other arguments are ignored.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  QT_QPA_PLATFORM  the Qt platform the window opens on, e.g. offscreen\n"};

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> answered = td::AnswerStandardOption(td::ProgramArguments(argc, argv), kHelp))
    return *answered;
  // Apart from those, the program takes no command line, Qt's own options included: Qt sees only the
  // program's name. The platform stays selectable through QT_QPA_PLATFORM.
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
