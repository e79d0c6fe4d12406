#include "trialdesk/app/uTrialdesk_qt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <string>

#include "trialdesk/app/AppMessages.h"
#include "trialdesk/app/FormDesign.h"

namespace td {

namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A control of the design, owned by parent.
QWidget* MakeControl(QWidget* parent, const TControlDesign& design) {
  QWidget* control = nullptr;
  const QString text = ToQString(design.Text);
  switch (design.Kind) {
    case TControlKind::Label: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(design.WordWrap);
      control = label;
      break;
    }
    case TControlKind::Edit:
      control = new QLineEdit(text, parent);
      break;
    case TControlKind::Button:
      control = new QPushButton(text, parent);
      break;
  }
  control->setObjectName(QString::fromUtf8(design.Name.data(), static_cast<qsizetype>(design.Name.size())));
  control->setGeometry(design.Left, design.Top, design.Width, design.Height);
  return control;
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
  connect(FTest, &QPushButton::clicked, this, [this] { FFlows.bnTestClick(); });
  FNote->installEventFilter(this);
  FFlows.FormCreate();
}

TForm1::~TForm1() = default;

template <typename Widget>
Widget* TForm1::Control(std::string_view name) const {
  auto* control = findChild<Widget*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                     Qt::FindDirectChildrenOnly);
  if (!control) throw Exception("The window has no control " + std::string(name));
  return control;
}

void TForm1::CreateControls() {
  setObjectName(QString::fromUtf8(kForm.Name.data(), static_cast<qsizetype>(kForm.Name.size())));
  setWindowTitle(ToQString(kForm.Caption));
  move(kForm.Left, kForm.Top);
  resize(kForm.ClientWidth, kForm.ClientHeight);
  QStringList substitutes;
  for (const std::u16string_view face : kForm.FontSubstitutes) substitutes << ToQString(face);
  QFont::insertSubstitutions(ToQString(kForm.FontFace), substitutes);
  QFont font(ToQString(kForm.FontFace));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kForm.FontPixels);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  for (const TControlDesign& design : kControls) MakeControl(this, design);
  FSource = Control<QLineEdit>("edSrc");
  FDest = Control<QLineEdit>("edDest");
  FParams = Control<QLineEdit>("edParams");
  FNote = Control<QLabel>("Label4");
  FTest = Control<QPushButton>("bnTest");
}

void TForm1::SetTabOrder() {
  for (size_t i = 1; i < kTabOrder.size(); ++i)
    setTabOrder(Control<QWidget>(kTabOrder[i - 1]), Control<QWidget>(kTabOrder[i]));
  Control<QWidget>(kTabOrder.front())->setFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FNote && event->type() == QEvent::MouseButtonDblClick) {
    FFlows.Label4DblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QLineEdit* TForm1::Edit(TFormText edit) const {
  return PickForText(edit, FSource, FDest, FParams);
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
