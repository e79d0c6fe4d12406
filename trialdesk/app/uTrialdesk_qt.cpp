#include "trialdesk/app/uTrialdesk_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "trialdesk/app/AppMessages.h"

namespace td {

namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);  // owned by parent
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* edit = new QLineEdit(text, parent);  // owned by parent
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  return edit;
}

// Lets the window system map and paint a new window before the caller blocks; bounded, so a window
// system that never exposes it cannot hold the program up.
void PaintNow(QWidget& widget) {
  constexpr int kMaxWaitMs = 500;
  QElapsedTimer waited;
  waited.start();
  do {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  } while (!(widget.windowHandle() && widget.windowHandle()->isExposed()) && waited.elapsed() < kMaxWaitMs);
  widget.repaint();
}

}  // namespace

TForm1::TForm1(UnicodeString programFolder, QWidget* parent)
    : QWidget(parent), FFlows(*this, std::move(programFolder)) {
  CreateControls();
  SetTabOrder();
  connect(bnTest, &QPushButton::clicked, this, [this] { FFlows.bnTestClick(); });
  Label4->installEventFilter(this);
  FFlows.FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  setObjectName("Form1");
  setWindowTitle("Test TabulonX.dll");
  move(46, 178);
  resize(448, 144);
  // Where the design's font is missing, a narrow sans serif keeps the texts inside their controls.
  QFont::insertSubstitutions("MS Sans Serif",
                             {"Microsoft Sans Serif", "DejaVu Sans Condensed", "Liberation Sans Narrow"});
  QFont font("MS Sans Serif");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  Label2 = MakeLabel(this, "Label2", "Source", {16, 11, 34, 13});
  edSrc = MakeEdit(this, "edSrc", "c:\\Source.XLS", {56, 8, 385, 21});
  Label3 = MakeLabel(this, "Label3", "Dest", {26, 42, 22, 13});
  edDest = MakeEdit(this, "edDest", "c:\\Dest.PDF", {56, 40, 385, 21});
  Label1 = MakeLabel(this, "Label1", "Params", {16, 75, 35, 13});
  edParams = MakeEdit(this, "edParams", "-cpdf", {56, 72, 385, 21});
  Label4 = MakeLabel(this, "Label4",
                     "If you use ActiveX on a web-server, please, remember to register it in your "
                     "web-server account",
                     {56, 104, 269, 26});
  Label4->setWordWrap(true);
  bnTest = new QPushButton("Test", this);  // owned by the form
  bnTest->setObjectName("bnTest");
  bnTest->setGeometry(368, 104, 75, 25);
}

// edParams comes first although it is the third edit from the top, so it holds the focus at start.
void TForm1::SetTabOrder() {
  setTabOrder(edParams, edSrc);
  setTabOrder(edSrc, edDest);
  setTabOrder(edDest, bnTest);
  edParams->setFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label4 && event->type() == QEvent::MouseButtonDblClick) {
    FFlows.Label4DblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QLineEdit* TForm1::Edit(TFormText edit) const {
  return PickForText(edit, edSrc, edDest, edParams);
}

UnicodeString TForm1::GetText(TFormText edit) const {
  return Edit(edit)->text().toStdU16String();
}

void TForm1::SetText(TFormText edit, const UnicodeString& text) {
  Edit(edit)->setText(ToQString(text));
}

void TForm1::SetCaption(const UnicodeString& caption) {
  setWindowTitle(ToQString(caption));
}

void TForm1::ShowMessage(const UnicodeString& text) {
  td::ShowMessage(text);
}

void TForm1::ReportError(const UnicodeString& text) {
  ShowErrorReport(text);
}

void TForm1::SetBusy(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

// A small frameless box centred on the screen. The form itself shows only once it is created.
void TForm1::ShowProgress(const UnicodeString& text) {
  FProgress = std::make_unique<QLabel>(ToQString(text));
  FProgress->setObjectName("Progress");
  FProgress->setWindowFlags(Qt::SplashScreen | Qt::WindowStaysOnTopHint);
  FProgress->setWindowTitle(FProgress->text());
  FProgress->setFont(font());
  FProgress->setFrameStyle(QFrame::Panel | QFrame::Raised);
  FProgress->setMargin(12);
  FProgress->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = FProgress->rect();
    area.moveCenter(screen->availableGeometry().center());
    FProgress->setGeometry(area);
  }
  FProgress->show();
  PaintNow(*FProgress);
}

void TForm1::HideProgress() {
  FProgress.reset();
}

}  // namespace td
