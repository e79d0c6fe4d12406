#include "trialdesk/app/uTrialdesk_win32.h"

#include <string>

#include "trialdesk/app/MessageBox.h"

namespace td {

namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr int kClientWidth = 448;
constexpr int kClientHeight = 144;
constexpr int kProgressMargin = 12;

enum TControlId : int { kSource = 101, kDest, kParams, kTest, kLabel1, kLabel2, kLabel3, kLabel4 };

std::wstring Wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

UnicodeString FromWide(std::wstring_view text) {
  return UnicodeString(text.begin(), text.end());
}

UnicodeString WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(length > 0 ? length : 0));
  return FromWide(text);
}

// A shared system cursor. The IDC_ names are narrow or wide resource numbers as UNICODE says; the
// number is what counts.
template <typename Name>
HCURSOR SystemCursor(Name name) {
  return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(name));
}

HINSTANCE Instance() {
  return GetModuleHandleW(nullptr);
}

int CALLBACK NoteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool FontInstalled(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  if (HDC dc = GetDC(nullptr)) {
    EnumFontFamiliesExW(dc, &wanted, NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
  }
  return found;
}

// The screen's dots per inch. The design's geometry is for 96; the program's manifest declares it aware
// of the system's setting, so it scales that geometry itself.
int ScreenDpi() {
  static const int dpi = [] {
    HDC dc = GetDC(nullptr);
    const int answer = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) ReleaseDC(nullptr, dc);
    return answer > 0 ? answer : 96;
  }();
  return dpi;
}

// A length of the design (pixels at 96 dpi) on this screen.
int Scaled(int designPixels) {
  return MulDiv(designPixels, ScreenDpi(), 96);
}

// "MS Sans Serif" with a character height (not a cell height) of 11 pixels, default character set.
// Where the design's font is missing (Wine without its own fonts), a narrow sans serif keeps the
// texts inside their controls, as on the Qt face.
TFontHandle CreateDesignFont() {
  const wchar_t* face = L"MS Sans Serif";
  for (const wchar_t* candidate :
       {L"MS Sans Serif", L"Microsoft Sans Serif", L"DejaVu Sans Condensed", L"Liberation Sans Narrow"}) {
    if (FontInstalled(candidate)) {
      face = candidate;
      break;
    }
  }
  return TFontHandle(CreateFontW(-Scaled(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, face));
}

SIZE TextExtent(HFONT font, const std::wstring& text) {
  SIZE size{};
  if (HDC dc = GetDC(nullptr)) {
    const HGDIOBJ previous = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
  }
  return size;
}

// A rectangle of the given size centred in the screen's work area.
RECT CentredOnScreen(int width, int height) {
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int left = work.left + (work.right - work.left - width) / 2;
  const int top = work.top + (work.bottom - work.top - height) / 2;
  return {left, top, left + width, top + height};
}

}  // namespace

TForm1::TForm1(UnicodeString programFolder)
    : FFlows(*this, std::move(programFolder)), FFont(CreateDesignFont()) {
  CreateMainWindow();
  CreateControls();
  FFlows.FormCreate();
}

void TForm1::RegisterWindowClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TForm1::WindowProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = SystemCursor(IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

// The window is detached from this object before it goes, so that none of its last messages reach
// an object being destroyed.
TForm1::~TForm1() {
  if (const HWND window = FHandle.release()) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

void TForm1::CreateMainWindow() {
  RegisterWindowClass();
  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  FHandle.reset(CreateWindowExW(0, kWindowClass, L"Test TabulonX.dll", style, Scaled(46), Scaled(178),
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                Instance(), nullptr));
  if (!FHandle) throw Exception("The window could not be created");
  // From here on the window's messages reach this object.
  SetWindowLongPtrW(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
}

// Created in the tab order (edParams, edSrc, edDest, bnTest): the order of the child windows is the
// order Tab walks. edParams comes first although it is the third edit from the top.
void TForm1::CreateControls() {
  constexpr DWORD edit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
  constexpr DWORD label = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;
  edParams = CreateControl(L"EDIT", L"-cpdf", edit, WS_EX_CLIENTEDGE, {56, 72, 385, 21}, kParams);
  edSrc = CreateControl(L"EDIT", L"c:\\Source.XLS", edit, WS_EX_CLIENTEDGE, {56, 8, 385, 21}, kSource);
  edDest = CreateControl(L"EDIT", L"c:\\Dest.PDF", edit, WS_EX_CLIENTEDGE, {56, 40, 385, 21}, kDest);
  bnTest = CreateControl(L"BUTTON", L"Test", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
                         {368, 104, 75, 25}, kTest);
  Label2 = CreateControl(L"STATIC", L"Source", label, 0, {16, 11, 34, 13}, kLabel2);
  Label3 = CreateControl(L"STATIC", L"Dest", label, 0, {26, 42, 22, 13}, kLabel3);
  Label1 = CreateControl(L"STATIC", L"Params", label, 0, {16, 75, 35, 13}, kLabel1);
  // SS_LEFT wraps its words; SS_NOTIFY reports the double click.
  Label4 = CreateControl(L"STATIC",
                         L"If you use ActiveX on a web-server, please, remember to register it in your "
                         L"web-server account",
                         WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY, 0, {56, 104, 269, 26}, kLabel4);
}

// bounds holds left, top, width and height, in client pixels of the form at 96 dpi.
HWND TForm1::CreateControl(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                           RECT bounds, int id) {
  HWND control = CreateWindowExW(exStyle, className, text, style, Scaled(bounds.left), Scaled(bounds.top),
                                 Scaled(bounds.right), Scaled(bounds.bottom), Handle(),
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (!control) throw Exception("The window's controls could not be created");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
  return control;
}

void TForm1::Show(int showCommand) {
  ShowWindow(Handle(), showCommand);
  UpdateWindow(Handle());
  SetFocus(edParams);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = Handle();
  switch (message) {
    case WM_COMMAND:
      HandleCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_SETCURSOR:
      if (!FBusy) break;
      SetCursor(SystemCursor(IDC_WAIT));
      return TRUE;
    case WM_ACTIVATE:
      // Keeps the control that had the focus, to give it back when the window is active again.
      if (LOWORD(wParam) == WA_INACTIVE) FLastFocus = GetFocus();
      break;
    case WM_SETFOCUS:
      SetFocus(FLastFocus && IsChild(window, FLastFocus) ? FLastFocus : edParams);
      return 0;
    case WM_CLOSE:
      PostQuitMessage(0);
      break;
    case WM_NCDESTROY:
      // Closed by the user: the window is gone, nothing is left to destroy.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      (void)FHandle.release();
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TForm1::HandleCommand(int id, int notification) {
  if (id == kTest && notification == BN_CLICKED) FFlows.bnTestClick();
  if (id == kLabel4 && notification == STN_DBLCLK) FFlows.Label4DblClick();
}

HWND TForm1::Edit(TFormText edit) const {
  return PickForText(edit, edSrc, edDest, edParams);
}

UnicodeString TForm1::GetText(TFormText edit) const {
  return WindowText(Edit(edit));
}

void TForm1::SetText(TFormText edit, const UnicodeString& text) {
  SetWindowTextW(Edit(edit), Wide(text).c_str());
}

void TForm1::SetCaption(const UnicodeString& caption) {
  SetWindowTextW(Handle(), Wide(caption).c_str());
}

void TForm1::ShowMessage(const UnicodeString& text) {
  td::ShowMessage(text);
}

void TForm1::ReportError(const UnicodeString& text) {
  ShowErrorReport(text);
}

// No messages are handled while a flow works, so the cursor set here stays until the flow ends;
// WM_SETCURSOR keeps it for messages that come in between.
void TForm1::SetBusy(bool busy) {
  FBusy = busy;
  SetCursor(busy ? SystemCursor(IDC_WAIT) : SystemCursor(IDC_ARROW));
}

// A small bordered box centred on the screen, painted at once. The form itself shows only once it is
// created.
void TForm1::ShowProgress(const UnicodeString& text) {
  const std::wstring caption = Wide(text);
  const SIZE extent = TextExtent(FFont.get(), caption);
  const int border = 2 * GetSystemMetrics(SM_CXBORDER);
  const RECT bounds = CentredOnScreen(extent.cx + 2 * Scaled(kProgressMargin) + border,
                                      extent.cy + 2 * Scaled(kProgressMargin) + border);
  FProgress.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", caption.c_str(),
                                  WS_POPUP | WS_BORDER | SS_CENTER | SS_CENTERIMAGE, bounds.left, bounds.top,
                                  bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr,
                                  Instance(), nullptr));
  if (!FProgress) return;  // the indicator is a courtesy: the conversion goes on without it
  SendMessageW(FProgress.get(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
  ShowWindow(FProgress.get(), SW_SHOWNOACTIVATE);
  UpdateWindow(FProgress.get());
}

void TForm1::HideProgress() {
  FProgress.reset();
}

int RunMessageLoop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root && IsDialogMessageW(root, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

// The message boxes on Windows: modal to the active window of the program, if any.
void ShowMessageBox(TMessageKind kind, const UnicodeString& text) {
  const HWND owner = GetActiveWindow();
  const UINT icon = kind == TMessageKind::ErrorReport ? MB_ICONERROR : 0;
  MessageBoxW(owner, Wide(text).c_str(), Wide(ApplicationTitle()).c_str(),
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
