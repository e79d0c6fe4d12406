// The native Win32 window: its controls, geometry, font and tab order, and the Test flow with the
// fake converter registered. Runs on Windows or under Wine with a virtual X
// server.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/fakes/FakeTabulonState.h"
#include "trialdesk/app/AppMessages.h"
#include "trialdesk/app/uTrialdesk_win32.h"
#include "trialdesk/com/ObjBase.h"

namespace td::test {
namespace {

// Written through HKEY_CLASSES_ROOT: Wine's class lookup does not see per-user classes
// (HKEY_CURRENT_USER\Software\Classes), Windows' does; both see this.
constexpr wchar_t kClassKey[] = L"CLSID\\{27C951A1-D559-426C-B6FC-E1F63703C16E}";

std::filesystem::path ProgramFolderPath() {
  std::wstring fileName(MAX_PATH, L'\0');
  fileName.resize(GetModuleFileNameW(nullptr, fileName.data(), static_cast<DWORD>(fileName.size())));
  return std::filesystem::path(fileName).parent_path();
}

// The fake converter beside the test program.
std::wstring FakeLibrary() {
  return (ProgramFolderPath() / L"FakeTabulon.dll").wstring();
}

TFakeTabulonState& FakeState() {
  static TFakeTabulonState* state = [] {
    const HMODULE module = LoadLibraryW(FakeLibrary().c_str());
    if (!module) throw std::runtime_error("cannot load the fake converter");
    // Through the generic function type, which converts to any other without a warning.
    const auto function = reinterpret_cast<TFakeTabulonStateFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "FakeTabulonState")));
    return function();
  }();
  return *state;
}

std::wstring Text(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  return std::wstring(name, static_cast<size_t>(GetClassNameW(window, name, 64)));
}

// Left, top, width and height in the client area of the control's parent.
RECT Bounds(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool DesignFontInstalled() {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcscpy(wanted.lfFaceName, L"MS Sans Serif");
  const HDC dc = GetDC(nullptr);
  const int notFound = EnumFontFamiliesExW(
      dc, &wanted, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) CALLBACK { return 0; }, 0, 0);
  ReleaseDC(nullptr, dc);
  return notFound == 0;
}

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Win32FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\InprocServer32").c_str(), nullptr,
                        REG_SZ, FakeLibrary().c_str(), static_cast<DWORD>((FakeLibrary().size() + 1) * 2)),
        ERROR_SUCCESS);
    FakeState() = TFakeTabulonState{};
    FPrevious = SetMessageHandler([this](TMessageKind kind, const UnicodeString& text) {
      FMessages.push_back((kind == TMessageKind::Message ? u"message: " : u"error report: ") + text);
    });
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override {
    SetMessageHandler(std::move(FPrevious));
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }

  // A window on a program folder of its own; its start-up messages are dropped.
  std::unique_ptr<TForm1> MakeForm() {
    auto form = std::make_unique<TForm1>(FromWide(FFolder.wstring() + L"\\"));
    FMessages.clear();
    FakeState() = TFakeTabulonState{};
    return form;
  }
  static UnicodeString FromWide(const std::wstring& text) { return UnicodeString(text.begin(), text.end()); }

  TComInitializer FCom;
  std::filesystem::path FFolder = std::filesystem::temp_directory_path() /
                                  ("trialdesk-win32-test-" + std::to_string(GetCurrentProcessId()));
  std::vector<std::u16string> FMessages;
  TMessageHandler FPrevious;
};

TEST_F(Win32FormTest, ControlsHaveTheDesignsKindsTextsAndBounds) {
  const auto form = MakeForm();
  struct Case {
    HWND Control;
    const wchar_t* Kind;
    const wchar_t* Text;
    RECT Bounds;
  };
  const Case cases[] = {
      {form->Label2, L"Static", L"Source", {16, 11, 34, 13}},
      {form->edSrc, L"Edit", L"c:\\Source.XLS", {56, 8, 385, 21}},
      {form->Label3, L"Static", L"Dest", {26, 42, 22, 13}},
      {form->edDest, L"Edit", L"c:\\Dest.PDF", {56, 40, 385, 21}},
      {form->Label1, L"Static", L"Params", {16, 75, 35, 13}},
      {form->edParams, L"Edit", L"-cpdf", {56, 72, 385, 21}},
      {form->Label4,
       L"Static",
       L"If you use ActiveX on a web-server, please, remember to register it in your web-server account",
       {56, 104, 269, 26}},
      {form->bnTest, L"Button", L"Test", {368, 104, 75, 25}},
  };
  int children = 0;
  for (HWND child = GetWindow(form->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ++children;
  EXPECT_EQ(children, 8);
  for (const Case& control : cases) {
    ASSERT_TRUE(control.Control);
    EXPECT_EQ(GetParent(control.Control), form->Handle());
    EXPECT_TRUE(_wcsicmp(ClassName(control.Control).c_str(), control.Kind) == 0) << control.Text;
    EXPECT_EQ(Text(control.Control), control.Text);
    EXPECT_TRUE(Bounds(control.Control) == control.Bounds) << control.Text;
  }
}

TEST_F(Win32FormTest, WindowHasTheDesignsPlaceSizeFontAndMarkedCaption) {
  const auto form = MakeForm();
  RECT window{}, client{};
  GetWindowRect(form->Handle(), &window);
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(window.left, 46);
  EXPECT_EQ(window.top, 178);
  EXPECT_EQ(client.right, 448);
  EXPECT_EQ(client.bottom, 144);
  EXPECT_EQ(Text(form->Handle()), L"DEBUG !!!");  // the start-up conversion has run
  LOGFONTW font{};
  ASSERT_NE(
      GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->edSrc, WM_GETFONT, 0, 0)), sizeof font, &font),
      0);
  EXPECT_EQ(font.lfHeight, -11);  // a character height of 11 pixels
  // Wine without its own fonts lacks the design's font; the window then takes a narrow stand-in.
  if (DesignFontInstalled()) {
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
  }
}

TEST_F(Win32FormTest, FocusStartsInParamsAndTabFollowsTheDesignsOrder) {
  const auto form = MakeForm();
  form->Show(SW_SHOWNORMAL);
  EXPECT_EQ(GetFocus(), form->edParams);
  const HWND order[] = {form->edSrc, form->edDest, form->bnTest, form->edParams};
  HWND current = form->edParams;
  for (HWND next : order) {
    current = GetNextDlgTabItem(form->Handle(), current, FALSE);
    EXPECT_EQ(current, next);
  }
}

// The click reaches the registered converter under the wait cursor; the message comes without it.
TEST_F(Win32FormTest, TestFlowReachesTheConverterUnderTheWaitCursor) {
  const auto form = MakeForm();
  SetWindowTextW(form->edSrc, L"in.xls");
  SetWindowTextW(form->edDest, (FFolder / L"missing.pdf").wstring().c_str());
  FakeState().ErrorText = u"The source file is not a workbook";
  HCURSOR duringConversion = nullptr;
  FakeState().DuringConversion = [&] { duringConversion = GetCursor(); };
  SendMessageW(form->bnTest, BM_CLICK, 0, 0);
  EXPECT_EQ(duringConversion, LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  EXPECT_EQ(FMessages, std::vector<std::u16string>{u"message: The source file is not a workbook"});
  EXPECT_EQ(
      FakeState().Calls,
      (std::vector<std::u16string>{
          u"SetNumber|777", u"Convert|in.xls|" + FromWide((FFolder / L"missing.pdf").wstring()) + u"|-cpdf",
          u"GetErrorText"}));
  EXPECT_EQ(FakeState().LiveInstances, 0);
  EXPECT_TRUE(std::filesystem::exists(FFolder / L"Trialdesk.xml"));
}

TEST_F(Win32FormTest, NoteDoubleClickAsksTheRegisteredConverter) {
  const auto form = MakeForm();
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->Label4), STN_DBLCLK),
               reinterpret_cast<LPARAM>(form->Label4));
  EXPECT_EQ(FakeState().Calls, std::vector<std::u16string>{u"QueryText"});
  EXPECT_TRUE(FMessages.empty());
}

}  // namespace
}  // namespace td::test
