// The program's one window as a native Win32 window: the controls, captions, positions and sizes of
// the design at 96 dpi, "MS Sans Serif" with a character height of 11 pixels, and the design's tab
// order. The flows behind the controls live in FormFlows; this face lends itself to them as their
// view.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string_view>
#include <type_traits>

#include "trialdesk/app/FormDesign.h"
#include "trialdesk/app/FormFlows.h"

namespace td {

struct TWindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using TWindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, TWindowDestroyer>;

struct TFontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using TFontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, TFontDeleter>;

class TForm1 : private TFormView {
 public:
  // Builds the window (hidden) and runs FormCreate; an error escaping FormCreate goes to the default
  // error report and the window is built all the same. programFolder (ending with its delimiter) is
  // where the component library and the settings file are looked for.
  explicit TForm1(UnicodeString programFolder);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  // The main window; null once it has been closed.
  HWND Handle() const { return FHandle.get(); }
  // Shows the window as showCommand says, with the focus in edParams.
  void Show(int showCommand);
  // The control of the design (FormDesign.h) called name; null for a name the design has not.
  HWND FindControl(std::string_view name) const;

 private:
  static void RegisterWindowClass();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateMainWindow();
  // Makes the controls of the design, those Tab walks first and in its order: the order of the child
  // windows is the order Tab walks.
  void CreateControls();
  void CreateControl(size_t index);
  void HandleCommand(int id, int notification);
  HWND Edit(TFormText edit) const;

  UnicodeString GetText(TFormText edit) const override;
  void SetText(TFormText edit, const UnicodeString& text) override;
  void SetCaption(const UnicodeString& caption) override;
  void ShowMessage(const UnicodeString& text) override;
  void ReportError(const UnicodeString& text) override;
  void SetBusy(bool busy) override;
  void ShowProgress(const UnicodeString& text) override;
  void HideProgress() override;

  TFormFlows FFlows;
  TFontHandle FFont;
  std::array<HWND, kControls.size()> FControls{};  // in the design's order
  TWindowHandle FHandle;
  // The start-up conversion's indicator: a small window of its own, not a child of the form.
  TWindowHandle FProgress;
  HWND FLastFocus = nullptr;
  bool FBusy = false;
};

// Runs the message loop until the window is closed; Tab and Shift+Tab move between the controls.
// Yields the exit code the loop ended with.
int RunMessageLoop();

}  // namespace td
