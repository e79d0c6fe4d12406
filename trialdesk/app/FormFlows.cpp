#include "trialdesk/app/FormFlows.h"

#include <exception>
#include <utility>

#include "trialdesk/app/SideBySide.h"
#include "trialdesk/app/StreamFiles.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/com/ComError.h"
#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/settings/XMLIni.h"

namespace td {

namespace {

constexpr std::u16string_view kLibraryFile = u"Tabulon.dll";
constexpr std::u16string_view kClassSpec = u"Tabulon.TabulonX";
constexpr int32_t kNumber = 777;

constexpr std::u16string_view kSettingsFile = u"Trialdesk.xml";
constexpr std::u16string_view kSettingsKey = u"ConvertFile";

constexpr std::u16string_view kWorkbook = u"Z:\\0\\Test_xlsx.xlsx";
constexpr std::u16string_view kWorkbookParams = u"-c DOC";
constexpr std::u16string_view kDocument = u"Z:\\0\\Test_xlsx.docx";

struct TRemembered {
  std::u16string_view Name;
  TFormText Edit;
};
// The remembered values in the order they are read and written.
constexpr TRemembered kRemembered[] = {
    {u"Source", TFormText::Source}, {u"Dest", TFormText::Dest}, {u"Param", TFormText::Params}};

// The settings store on fileName with the remembered texts' key open (created in memory when
// missing). The file is assigned through the store's interface, so an unreadable file reaches the
// user as the store's failure code.
TComPtr<IXMLIni> OpenSettingsKey(const UnicodeString& fileName) {
  TComPtr<IXMLIni> ini = MakeComObject<TXMLIni>(std::u16string_view{});
  OleCheck(ini->SetFileName(TBStr(fileName).Get()));
  bool opened = false;
  OleCheck(ini->OpenKey(TBStr(kSettingsKey).Get(), true, -1, &opened));
  return ini;
}

// The component from the library in the program folder when it is there, else the registered one.
TComPtr<ITabulonX> ObtainConverter(const UnicodeString& programFolder) {
  const UnicodeString library = programFolder + UnicodeString(kLibraryFile);
  if (!FileExists(library)) return CoTabulonX::Create();
  const TComPtr<IUnknown> object = CreateObjectFromDll(programFolder, kClassSpec);
  if (!object)
    throw Exception("No converter object could be created from \"" + ExpandFileName(library) + "\"");
  return object.AsChecked<ITabulonX>();
}

// The text of the error being handled; call only inside a catch block.
UnicodeString CurrentErrorText() {
  try {
    throw;
  } catch (const std::exception& error) {
    return FromUtf8(error.what());
  } catch (...) {
    return u"Unknown error";
  }
}

// The indicator of a long piece of work, shown while the scope lives.
class TProgressScope {
 public:
  TProgressScope(TFormView& view, const UnicodeString& text) : FView(view) { FView.ShowProgress(text); }
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  ~TProgressScope() { FView.HideProgress(); }

 private:
  TFormView& FView;
};

}  // namespace

// The wait state while the scope lives; the flows' own message boxes lift it while they show.
class TFormFlows::TBusyScope {
 public:
  explicit TBusyScope(TFormFlows& flows) : FFlows(flows) {
    FFlows.FView.SetBusy(true);
    FFlows.FBusy = true;
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
  ~TBusyScope() {
    FFlows.FBusy = false;
    FFlows.FView.SetBusy(false);
  }

 private:
  TFormFlows& FFlows;
};

// Lifts the wait state while the scope lives, if it is on: a person answers a box with the usual
// cursor.
class TFormFlows::TIdleScope {
 public:
  explicit TIdleScope(TFormFlows& flows) : FFlows(flows), FWasBusy(flows.FBusy) {
    if (FWasBusy) FFlows.FView.SetBusy(false);
  }
  TIdleScope(const TIdleScope&) = delete;
  TIdleScope& operator=(const TIdleScope&) = delete;
  ~TIdleScope() {
    if (FWasBusy) FFlows.FView.SetBusy(true);
  }

 private:
  TFormFlows& FFlows;
  bool FWasBusy;
};

TFormFlows::TFormFlows(TFormView& view, UnicodeString programFolder)
    : FView(view), FProgramFolder(std::move(programFolder)) {}

void TFormFlows::RunHandler(void (TFormFlows::*flow)()) {
  UnicodeString error;
  try {
    const TBusyScope busy(*this);
    (this->*flow)();
    return;
  } catch (...) {
    error = CurrentErrorText();
  }
  FView.ReportError(error);
}

void TFormFlows::FormCreate() {
  RunHandler(&TFormFlows::CreateFlow);
}

void TFormFlows::bnTestClick() {
  RunHandler(&TFormFlows::TestFlow);
}

void TFormFlows::Label4DblClick() {
  RunHandler(&TFormFlows::NoteFlow);
}

void TFormFlows::CreateFlow() {
  LoadSettings();
  RunStartupConversion();
}

void TFormFlows::TestFlow() {
  StoreSettings();  // outside the protected region: its errors reach the default error report
  TComPtr<ITabulonX> converter;
  try {
    converter = ObtainConverter(FProgramFolder);
    const TTabulonXWrap tabulon(converter);
    tabulon.SetNumber(kNumber);
    tabulon.Convert(FView.GetText(TFormText::Source), FView.GetText(TFormText::Dest),
                    FView.GetText(TFormText::Params));
    if (FileExists(FView.GetText(TFormText::Dest)))
      ShowMessage(u"Convert complete");
    else
      ShowMessage(tabulon.GetErrorText());
  } catch (...) {
    ShowMessage(CurrentErrorText());
  }
}

void TFormFlows::NoteFlow() {
  const TTabulonXWrap tabulon(CoTabulonX::Create());
  (void)tabulon.QueryText();
}

void TFormFlows::RunStartupConversion() {
  FView.SetCaption(u"DEBUG !!!");
  const TProgressScope progress(FView, u"Converting " + UnicodeString(kWorkbook) + u"\u2026");
  // Declared in the reverse of their release order: the component goes first, then the input
  // stream, then the output stream, on every path out of here.
  TComPtr<IStream> output;
  TComPtr<IStream> input;
  const TComPtr<ITabulonX> converter = CoTabulonX::Create();
  input = LoadFileToStream(kWorkbook);
  output = TTabulonXWrap(converter).ConvertStream(input.Get(), kWorkbook, kWorkbookParams);
  if (!output)
    throw Exception("The converter reported success but returned no stream for \"" + ToUtf8(kWorkbook) +
                    "\"");
  SaveStreamToFile(output.Get(), kDocument);
}

TSettingsFiles ChooseSettingsFiles(const UnicodeString& programFolder, const UnicodeString& userFolder) {
  const UnicodeString programFile = programFolder + UnicodeString(kSettingsFile);
  if (FolderIsWritable(programFolder)) return {programFile, programFile};
  const UnicodeString userFile = userFolder + UnicodeString(kSettingsFile);
  if (FileExists(userFile) || !FileExists(programFile)) return {userFile, userFile};
  return {programFile, userFile};
}

void TFormFlows::LoadSettings() {
  const TComPtr<IXMLIni> ini =
      OpenSettingsKey(ChooseSettingsFiles(FProgramFolder, UserSettingsFolder()).Read);
  for (const TRemembered& value : kRemembered) {
    TBStr text;
    OleCheck(ini->ReadString(TBStr(value.Name).Get(), TBStr(FView.GetText(value.Edit)).Get(), text.Put()));
    FView.SetText(value.Edit, text.ToString());
  }
}

void TFormFlows::StoreSettings() {
  const TSettingsFiles files = ChooseSettingsFiles(FProgramFolder, UserSettingsFolder());
  if (files.Read != files.Write) {
    // The user's first own copy starts as the program folder's file, keeping whatever else it holds.
    // Failing here is failing to save, which must not stop the conversion either.
    try {
      ForceDirectories(RemoveTrailingDelimiter(ExtractFilePath(files.Write)));
      CopyFileAtomically(files.Read, files.Write);
    } catch (const std::exception&) {
    }
  }
  const TComPtr<IXMLIni> ini = OpenSettingsKey(files.Write);
  for (const TRemembered& value : kRemembered)
    OleCheck(ini->WriteString(TBStr(value.Name).Get(), TBStr(FView.GetText(value.Edit)).Get()));
  bool flushed = false;
  (void)ini->Flush(&flushed);  // a settings file that cannot be written must not stop the conversion
}

void TFormFlows::ShowMessage(const UnicodeString& text) {
  const TIdleScope idle(*this);
  FView.ShowMessage(text);
}

}  // namespace td
