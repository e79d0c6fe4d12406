#include "trialdesk/app/uTrialdesk_win32.h"

#include <string>

#include "trialdesk/app/MessageBox.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

namespace {

constexpr wchar_t kWindowClass[] = L"TForm1";
constexpr int kProgressMargin = 12;
// The identifier of the control at an index of the design.
constexpr int kFirstControlId = 101;

constexpr int ControlId(size_t index) {
  return kFirstControlId + static_cast<int>(index);
}

// The index in the design of the control called name; kControls.size() when there is none.
constexpr size_t ControlIndex(std::string_view name) {
  size_t index = 0;
  while (index < kControls.size() && kControls[index].Name != name) ++index;
  return index;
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
  std::wstring face = ToWide(kForm.FontFace);
  if (!FontInstalled(face.c_str())) {
    for (const std::u16string_view substitute : kForm.FontSubstitutes) {
      if (FontInstalled(ToWide(substitute).c_str())) {
        face = ToWide(substitute);
        break;
      }
    }
  }
  return TFontHandle(CreateFontW(-Scaled(kForm.FontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
}

// The window class, styles and extended styles of a control kind. A label that wraps its words is
// the note, which reports its double click (SS_NOTIFY).
struct TControlClass {
  const wchar_t* ClassName;
  DWORD Style;
  DWORD ExStyle;
};

TControlClass ControlClass(const TControlDesign& design) {
  constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
  switch (design.Kind) {
    case TControlKind::Edit:
      return {L"EDIT", kVisibleChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case TControlKind::Button:
      return {L"BUTTON", kVisibleChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case TControlKind::Label:
      break;
  }
  return {L"STATIC", kVisibleChild | (design.WordWrap ? SS_LEFT | SS_NOTIFY : SS_LEFTNOWORDWRAP), 0};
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
  RECT frame{0, 0, Scaled(kForm.ClientWidth), Scaled(kForm.ClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  FHandle.reset(CreateWindowExW(0, kWindowClass, ToWide(kForm.Caption).c_str(), style, Scaled(kForm.Left),
                                Scaled(kForm.Top), frame.right - frame.left, frame.bottom - frame.top,
                                nullptr, nullptr, Instance(), nullptr));
  if (!FHandle) throw Exception("The window could not be created");
  // From here on the window's messages reach this object.
  SetWindowLongPtrW(Handle(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
}

void TForm1::CreateControls() {
  for (const std::string_view name : kTabOrder) CreateControl(ControlIndex(name));
  for (size_t index = 0; index < kControls.size(); ++index)
    if (!FControls[index]) CreateControl(index);
}

// The design's place is in client pixels of the form at 96 dpi.
void TForm1::CreateControl(size_t index) {
  const TControlDesign& design = kControls[index];
  const TControlClass kind = ControlClass(design);
  const HWND control = CreateWindowExW(
      kind.ExStyle, kind.ClassName, ToWide(design.Text).c_str(), kind.Style, Scaled(design.Left),
      Scaled(design.Top), Scaled(design.Width), Scaled(design.Height), Handle(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(index))), Instance(), nullptr);
  if (!control) throw Exception("The window's controls could not be created");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.get()), FALSE);
  FControls[index] = control;
}

HWND TForm1::FindControl(std::string_view name) const {
  const size_t index = ControlIndex(name);
  return index < FControls.size() ? FControls[index] : nullptr;
}

void TForm1::Show(int showCommand) {
  ShowWindow(Handle(), showCommand);
  UpdateWindow(Handle());
  SetFocus(FindControl(kTabOrder.front()));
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
      SetFocus(FLastFocus && IsChild(window, FLastFocus) ? FLastFocus : FindControl(kTabOrder.front()));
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
  if (id == ControlId(ControlIndex("bnTest")) && notification == BN_CLICKED) FFlows.bnTestClick();
  if (id == ControlId(ControlIndex("Label4")) && notification == STN_DBLCLK) FFlows.Label4DblClick();
}

HWND TForm1::Edit(TFormText edit) const {
  return PickForText(edit, FindControl("edSrc"), FindControl("edDest"), FindControl("edParams"));
}

UnicodeString TForm1::GetText(TFormText edit) const {
  return WindowText(Edit(edit));
}

void TForm1::SetText(TFormText edit, const UnicodeString& text) {
  SetWindowTextW(Edit(edit), ToWide(text).c_str());
}

void TForm1::SetCaption(const UnicodeString& caption) {
  SetWindowTextW(Handle(), ToWide(caption).c_str());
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
  const std::wstring caption = ToWide(text);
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

}  // namespace td
