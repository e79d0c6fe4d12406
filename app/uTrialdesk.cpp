/*
 * Drives a COM converter from a small window and keeps the three edits' texts in an XML settings
 * file. Construction builds the controls, connects the events, then loads the texts and runs a
 * fixed stream conversion. A click on the button stores the texts before converting file to file,
 * while a double click on the note label only queries the component. These entry points run inside
 * RunHandler, because Qt does not support exceptions passing through its event dispatch.
 */
#include "app/uTrialdesk.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/AppMessages.h"
#include "app/SideBySide.h"
#include "app/StreamFiles.h"
#include "com/ComError.h"
#include "platform/Files.h"
#include "settings/XMLIni.h"

namespace td {

namespace {

constexpr std::u16string_view kLibraryFile = u"Tabulon.dll";
constexpr std::u16string_view kClassSpec = u"Tabulon.TabulonX";
constexpr int32_t kNumber = 777;

constexpr std::u16string_view kSettingsFile = u"Trialdesk.xml";
constexpr std::u16string_view kSettingsKey = u"ConvertFile";

// These three feed only the start-up conversion; the edits play no part in it.
constexpr std::u16string_view kWorkbook = u"Z:\\0\\Test_xlsx.xlsx";
constexpr std::u16string_view kWorkbookParams = u"-c DOC";
constexpr std::u16string_view kDocument = u"Z:\\0\\Test_xlsx.docx";

UnicodeString Text(const QLineEdit* edit) {
  return edit->text().toStdU16String();
}

QString ToQString(std::u16string_view text) {
  // The length is passed explicitly because a string view need not end in a null character.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);  // owned by parent
  label->setObjectName(name);
  label->setGeometry(geometry);
  // QLabel centres its text vertically by default, which would shift a text inside a taller label.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* edit = new QLineEdit(text, parent);  // owned by parent
  edit->setObjectName(name);
  edit->setGeometry(geometry);
  return edit;
}

// The settings store on fileName with the remembered texts' key open (created in memory when
// missing). The file is assigned through the store's interface, so an unreadable file reaches the
// user as the store's failure code.
TComPtr<IXMLIni> OpenSettingsKey(const UnicodeString& fileName) {
  TComPtr<IXMLIni> ini = MakeComObject<TXMLIni>(std::u16string_view{});
  // The TBStr temporary lives until the end of the full expression, so the pointer from Get can be
  // used throughout the call.
  OleCheck(ini->SetFileName(TBStr(fileName).Get()));
  bool opened = false;
  OleCheck(ini->OpenKey(TBStr(kSettingsKey).Get(), true, -1, &opened));
  return ini;
}

QString ReadSetting(IXMLIni& ini, std::u16string_view name, const QLineEdit* edit) {
  TBStr value;
  // The edit's present text goes in as the default, so the texts set in CreateControls double as
  // the first-run values.
  OleCheck(ini.ReadString(TBStr(name).Get(), TBStr(Text(edit)).Get(), value.Put()));
  return ToQString(value.ToString());
}

void WriteSetting(IXMLIni& ini, std::u16string_view name, const QLineEdit* edit) {
  OleCheck(ini.WriteString(TBStr(name).Get(), TBStr(Text(edit)).Get()));
}

}  // namespace

TForm1::TForm1(UnicodeString programFolder, QWidget* parent)
    : QWidget(parent), FProgramFolder(std::move(programFolder)) {
  CreateControls();
  SetTabOrder();
  // Passing this as the context ends the connection when the form is destroyed, so the captured
  // pointer is not used afterwards.
  connect(bnTest, &QPushButton::clicked, this, [this] { RunHandler([this] { bnTestClick(); }); });
  // QLabel has no double-click signal, so eventFilter watches for the event instead.
  Label4->installEventFilter(this);
  // Comes last because loading writes into the edits and needs FProgramFolder.
  RunHandler([this] { FormCreate(); });
}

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
  // The size is in pixels, like the fixed geometry below, so the text does not outgrow its
  // controls on a screen with another point size.
  font.setPixelSize(11);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  // Rectangles are x, y, width, height. No layout manages them, so a new width must be checked by
  // hand: the edits end at 56 + 385 = 441 of the form's 448 pixels.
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
  // Each call places its second widget right after its first, so the chain has to be built from
  // the front: edParams, edSrc, edDest, bnTest.
  setTabOrder(edParams, edSrc);
  setTabOrder(edSrc, edDest);
  setTabOrder(edDest, bnTest);
  edParams->setFocus();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Returning true consumes the double click, so the label itself does not receive it; other
  // events go on to the base class.
  if (watched == Label4 && event->type() == QEvent::MouseButtonDblClick) {
    RunHandler([this] { Label4DblClick(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormCreate() {
  // An exception here also skips the start-up conversion, since both steps share one RunHandler
  // call.
  LoadSettings();
  RunStartupConversion();
}

void TForm1::bnTestClick() {
  StoreSettings();  // outside the protected region: its errors reach the default error report
  TComPtr<ITabulonX> converter;
  // Failures from here on, including those of ObtainConverter, appear as an ordinary message.
  // Something thrown that is not a std::exception still travels on to RunHandler.
  try {
    converter = ObtainConverter();
    const TTabulonXWrap tabulon(converter);
    tabulon.SetNumber(kNumber);
    tabulon.Convert(Text(edSrc), Text(edDest), Text(edParams));
    if (FileExists(Text(edDest)))
      ShowMessage("Convert complete");
    else
      ShowMessage(ToQString(tabulon.GetErrorText()));
  } catch (const std::exception& error) {
    ShowMessage(QString::fromStdString(error.what()));
  }
}

void TForm1::Label4DblClick() {
  // Goes straight to the registered component, without the program-folder lookup of
  // ObtainConverter.
  const TTabulonXWrap tabulon(CoTabulonX::Create());
  (void)tabulon.QueryText();
}

void TForm1::RunStartupConversion() {
  // Set before the steps that can throw, so the caption changes even when the conversion fails.
  setWindowTitle("DEBUG !!!");
  const TTabulonXWrap tabulon(CoTabulonX::Create());
  const TComPtr<IStream> input = LoadFileToStream(kWorkbook);
  const TComPtr<IStream> output = tabulon.ConvertStream(input.Get(), kWorkbook, kWorkbookParams);
  // Stops a null stream before it reaches SaveStreamToFile; the exception leaves FormCreate and
  // ends as an error report.
  if (!output)
    throw Exception("The converter reported success but returned no stream for \"" + ToUtf8(kWorkbook) +
                    "\"");
  SaveStreamToFile(output.Get(), kDocument);
}

UnicodeString TForm1::SettingsFileName() const {
  // Plain concatenation: a folder "C:\App" without its closing delimiter would give
  // "C:\AppTrialdesk.xml".
  return FProgramFolder + UnicodeString(kSettingsFile);
}

void TForm1::LoadSettings() {
  const TComPtr<IXMLIni> ini = OpenSettingsKey(SettingsFileName());
  // The entry names must match those in StoreSettings. Each text is applied as it is read, so a
  // failure at a later one leaves the earlier edits already updated.
  edSrc->setText(ReadSetting(*ini, u"Source", edSrc));
  edDest->setText(ReadSetting(*ini, u"Dest", edDest));
  edParams->setText(ReadSetting(*ini, u"Param", edParams));
}

void TForm1::StoreSettings() {
  // Unlike the flush at the end, a failure to open the key or write an entry throws, and the click
  // ends before any conversion.
  const TComPtr<IXMLIni> ini = OpenSettingsKey(SettingsFileName());
  WriteSetting(*ini, u"Source", edSrc);
  WriteSetting(*ini, u"Dest", edDest);
  WriteSetting(*ini, u"Param", edParams);
  bool flushed = false;
  (void)ini->Flush(&flushed);  // a settings file that cannot be written must not stop the conversion
}

TComPtr<ITabulonX> TForm1::ObtainConverter() const {
  const UnicodeString library = FProgramFolder + UnicodeString(kLibraryFile);
  // Only a missing library file leads to the registered component. A library that is there but
  // yields no object is reported as an error, so the user is not silently given a different
  // converter.
  if (!FileExists(library)) return CoTabulonX::Create();
  const TComPtr<IUnknown> object = CreateObjectFromDll(FProgramFolder, kClassSpec);
  if (!object)
    throw Exception("No converter object could be created from \"" + ExpandFileName(library) + "\"");
  return object.AsChecked<ITabulonX>();
}

}  // namespace td
