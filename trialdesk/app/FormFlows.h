// The window's flows without any toolkit: the start-up (remembered texts, then the stream
// conversion), the Test flow and the note flow. A window face shows the controls and drives these
// flows through the small view interface below.
#pragma once

#include "trialdesk/platform/SysUtils.h"

namespace td {

// The three edits of the window.
enum class TFormText { Source, Dest, Params };

// Of three things standing for the edits, the one that stands for edit.
template <typename T>
T PickForText(TFormText edit, T source, T dest, T params) {
  switch (edit) {
    case TFormText::Source:
      return source;
    case TFormText::Dest:
      return dest;
    case TFormText::Params:
      break;
  }
  return params;
}

// What the flows need from a window face.
class TFormView {
 public:
  virtual UnicodeString GetText(TFormText edit) const = 0;
  virtual void SetText(TFormText edit, const UnicodeString& text) = 0;
  virtual void SetCaption(const UnicodeString& caption) = 0;
  // The simple message box; returns when the user has closed it.
  virtual void ShowMessage(const UnicodeString& text) = 0;
  // The application's default error report; returns when the user has closed it.
  virtual void ReportError(const UnicodeString& text) = 0;
  // Shows (true) or ends (false) the wait state of the whole program; calls come in pairs.
  virtual void SetBusy(bool busy) = 0;
  // Shows a small indicator with text, painted before the call returns, until HideProgress.
  virtual void ShowProgress(const UnicodeString& text) = 0;
  virtual void HideProgress() = 0;

 protected:
  virtual ~TFormView() = default;
};

// Where the remembered texts are read from and written to.
struct TSettingsFiles {
  UnicodeString Read;
  UnicodeString Write;
};

// Trialdesk.xml in programFolder while that folder can be written. Otherwise the user's own copy in
// userFolder, which starts from the program folder's copy while the user has none.
TSettingsFiles ChooseSettingsFiles(const UnicodeString& programFolder, const UnicodeString& userFolder);

class TFormFlows {
 public:
  // programFolder (ending with its delimiter) is where the component library and the settings file
  // are looked for; the user's settings folder takes the file when programFolder cannot be written.
  TFormFlows(TFormView& view, UnicodeString programFolder);

  // The handlers, named for the window's events as the design names them (the Test button's click, the
  // note's double click). Each runs its flow in the wait state; an error escaping it goes to the
  // view's error report once the wait state has ended, and the program goes on.

  // Loads the remembered texts, then runs the start-up conversion.
  void FormCreate();
  // Stores the texts, then converts the source into the destination with the component.
  void bnTestClick();
  // Asks a registered component for its text.
  void Label4DblClick();

 private:
  class TBusyScope;
  class TIdleScope;

  void RunHandler(void (TFormFlows::*flow)());
  void CreateFlow();
  void TestFlow();
  void NoteFlow();
  void RunStartupConversion();
  void LoadSettings();
  void StoreSettings();
  // The simple message box, with the wait state lifted while it shows.
  void ShowMessage(const UnicodeString& text);

  TFormView& FView;
  UnicodeString FProgramFolder;
  bool FBusy = false;
};

}  // namespace td
