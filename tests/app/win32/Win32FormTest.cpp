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
  // With a null module this names the running executable, and the return value counts the
  // characters without the terminator, so the outer resize cuts the buffer down to the path. For
  // C:\t\a.exe the count is 10 and the function returns C:\t.
  fileName.resize(GetModuleFileNameW(nullptr, fileName.data(), static_cast<DWORD>(fileName.size())));
  return std::filesystem::path(fileName).parent_path();
}

// The fake converter beside the test program.
std::wstring FakeLibrary() {
  return (ProgramFolderPath() / L"FakeTabulon.dll").wstring();
}

// The state lives inside the library, not in the test program. Loading the same path that SetUp
// registers gives the module COM will use, so tests and converter see one object. The handle is
// not freed, which keeps the cached pointer valid for the whole run. If the initializer throws,
// the static stays unset and the next call tries again.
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
  // The reported length leaves out the terminator, so the buffer gets one character more, and the
  // resize by the copied count takes it off again: "Test" needs 5 characters and comes back as 4.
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
  // A null source window means screen coordinates. The RECT is passed as two POINTs, its corners,
  // so both are moved into the parent's client area in one call.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  // From here right and bottom hold a width and a height, not edges: a control from (16, 11) to
  // (50, 24) gives {16, 11, 34, 13}.
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool DesignFontInstalled() {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcscpy(wanted.lfFaceName, L"MS Sans Serif");
  const HDC dc = GetDC(nullptr);
  // The callback answers 0 at the first match, which stops the enumeration and becomes its result.
  // Any other result is taken to mean that the callback never ran.
  const int notFound = EnumFontFamiliesExW(
      dc, &wanted, [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) CALLBACK { return 0; }, 0, 0);
  ReleaseDC(nullptr, dc);
  return notFound == 0;
}

// RECT is a plain C struct without comparison. Because it belongs to the global namespace,
// argument lookup from inside GoogleTest would not find this operator, so callers compare inside
// EXPECT_TRUE.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Registers the fake converter for the length of one test, collects messages as text instead of
// showing them, and gives the window a temporary program folder. The process id in the folder's
// name keeps simultaneous runs out of each other's files.
class Win32FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data size is in bytes and includes the terminator, with 2 bytes for a wide character on
    // Windows: a path of 10 characters is stored as 22 bytes. Missing subkeys are created by the
    // same call.
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\InprocServer32").c_str(), nullptr,
                        REG_SZ, FakeLibrary().c_str(), static_cast<DWORD>((FakeLibrary().size() + 1) * 2)),
        ERROR_SUCCESS);
    FakeState() = TFakeTabulonState{};
    // The call hands back the handler it replaces, which is kept for TearDown. The prefix lets a
    // test tell a plain message from an error report by comparing strings.
    FPrevious = SetMessageHandler([this](TMessageKind kind, const UnicodeString& text) {
      FMessages.push_back((kind == TMessageKind::Message ? u"message: " : u"error report: ") + text);
    });
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override {
    // The installed handler captures this fixture, so it must be gone before the fixture is
    // destroyed.
    SetMessageHandler(std::move(FPrevious));
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    // With an error code the removal does not throw, so a file still in use cannot fail the test
    // here.
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }

  // A window on a program folder of its own; its start-up messages are dropped.
  std::unique_ptr<TForm1> MakeForm() {
    auto form = std::make_unique<TForm1>(FromWide(FFolder.wstring() + L"\\"));
    FMessages.clear();
    // Drops the calls made while the window was built, so tests can compare Calls from the first
    // entry. It also clears the prepared answers, so a test must set ErrorText and the like after
    // MakeForm.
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
  int children = 0;
  for (HWND child = GetWindow(form->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    ++children;
  EXPECT_EQ(children, static_cast<int>(kControls.size()));
  const wchar_t* const kinds[] = {L"Static", L"Edit", L"Button"};
  for (const TControlDesign& design : kControls) {
    const std::string name(design.Name);
    const HWND control = form->FindControl(design.Name);
    ASSERT_TRUE(control) << name;
    EXPECT_EQ(GetParent(control), form->Handle());
    EXPECT_TRUE(_wcsicmp(ClassName(control).c_str(), kinds[static_cast<int>(design.Kind)]) == 0) << name;
    EXPECT_EQ(Text(control), std::wstring(design.Text.begin(), design.Text.end())) << name;
    const RECT designed{design.Left, design.Top, design.Width, design.Height};
    EXPECT_TRUE(Bounds(control) == designed) << name;
  }
}

TEST_F(Win32FormTest, WindowHasTheDesignsPlaceSizeFontAndMarkedCaption) {
  const auto form = MakeForm();
  RECT window{}, client{};
  GetWindowRect(form->Handle(), &window);
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(window.left, kForm.Left);
  EXPECT_EQ(window.top, kForm.Top);
  EXPECT_EQ(client.right, kForm.ClientWidth);
  EXPECT_EQ(client.bottom, kForm.ClientHeight);
  EXPECT_EQ(Text(form->Handle()), L"DEBUG !!!");  // the start-up conversion has run
  LOGFONTW font{};
  ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->FindControl("edSrc"), WM_GETFONT, 0, 0)),
                       sizeof font, &font),
            0);
  EXPECT_EQ(font.lfHeight, -kForm.FontPixels);  // a character height, not a cell height
  // Wine without its own fonts lacks the design's font; the window then takes a narrow stand-in.
  if (DesignFontInstalled()) {
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
  }
}

TEST_F(Win32FormTest, FocusStartsInParamsAndTabFollowsTheDesignsOrder) {
  const auto form = MakeForm();
  form->Show(SW_SHOWNORMAL);
  EXPECT_EQ(GetFocus(), form->FindControl("edParams"));
  // Tab walks the design's order and comes round to its start.
  HWND current = form->FindControl(kTabOrder.front());
  for (size_t i = 1; i <= kTabOrder.size(); ++i) {
    current = GetNextDlgTabItem(form->Handle(), current, FALSE);
    EXPECT_EQ(current, form->FindControl(kTabOrder[i % kTabOrder.size()])) << i;
  }
}

// The click reaches the registered converter under the wait cursor; the message comes without it.
TEST_F(Win32FormTest, TestFlowReachesTheConverterUnderTheWaitCursor) {
  const auto form = MakeForm();
  SetWindowTextW(form->FindControl("edSrc"), L"in.xls");
  SetWindowTextW(form->FindControl("edDest"), (FFolder / L"missing.pdf").wstring().c_str());
  FakeState().ErrorText = u"The source file is not a workbook";
  HCURSOR duringConversion = nullptr;
  FakeState().DuringConversion = [&] { duringConversion = GetCursor(); };
  SendMessageW(form->FindControl("bnTest"), BM_CLICK, 0, 0);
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
  SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form->FindControl("Label4")), STN_DBLCLK),
               reinterpret_cast<LPARAM>(form->FindControl("Label4")));
  EXPECT_EQ(FakeState().Calls, std::vector<std::u16string>{u"QueryText"});
  EXPECT_TRUE(FMessages.empty());
}

}  // namespace
}  // namespace td::test
