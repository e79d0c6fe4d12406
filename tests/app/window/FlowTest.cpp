// The Test flow, the note flow and the start-up stream conversion.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <filesystem>
#include <optional>

#include "tests/app/window/WindowTestSupport.h"
#include "tests/component/OfficeProcesses.h"
#include "trialdesk/app/StreamFiles.h"
#include "trialdesk/com/StreamAdapters.h"
#include "trialdesk/platform/Files.h"

namespace td::test {

namespace {

// Drives the Qt window from outside and checks what reaches the converter, which messages appear
// and what ends up on disk. A test starts with a new temporary folder that serves as program
// folder and also holds its drive Z:, with the fake converter registered and messages captured.
// Building the window already runs the start-up conversion, so tests of that part prepare files
// and fake answers first and then build it. Tests of the button or the note build it first, drop
// what start-up left behind, and then click. The fake's state outlives a single test and is
// therefore reset between them.
const QString kWorkbookMissing =
    "Cannot open file \"" + Q(ExpandFileName(u"Z:\\0\\Test_xlsx.xlsx")) + "\". " + Q(std::strerror(ENOENT));

}  // namespace

class FlowTest : public QObject {
  Q_OBJECT

  TComEnvironment FCom;
  // Qt Test runs all slots on one object, so what belongs to a single test sits behind pointers
  // that init fills and cleanup empties, while FCom stays for the whole run.
  std::unique_ptr<TempDir> FFolder;
  std::unique_ptr<TMessageCapture> FMessages;

  std::unique_ptr<TForm1> MakeForm() { return std::make_unique<TForm1>(FolderName(*FFolder)); }

  // A window whose start-up messages are already dropped, with its edits set.
  std::unique_ptr<TForm1> MakeFormWithTexts(const QString& source, const QString& dest,
                                            const QString& params) {
    auto form = MakeForm();
    ControlOf<QLineEdit>(*form, "edSrc")->setText(source);
    ControlOf<QLineEdit>(*form, "edDest")->setText(dest);
    ControlOf<QLineEdit>(*form, "edParams")->setText(params);
    FMessages->Clear();
    ResetFakeState();
    return form;
  }

  QString FileName(const char* name) const { return Q(FFolder->File(name).string()); }
  // The real place of Z:\0, reached by the program through the link that init creates:
  // Z:\0\Test_xlsx.xlsx is z/0/Test_xlsx.xlsx in the temporary folder.
  std::filesystem::path ZFolder() const { return FFolder->File("z") / "0"; }

 private slots:
  void init() {
    FFolder = std::make_unique<TempDir>();
    // Drive Z: of this test is a folder of its own.
    std::filesystem::create_directories(ZFolder());
    std::filesystem::create_directories(FFolder->File("drives"));
    // A drive is a link named by its letter and a colon inside the drives folder. It and the
    // variable naming that folder must be in place before a window is built, because the
    // constructor already opens a file on Z:.
    std::filesystem::create_directory_symlink(FFolder->File("z"), FFolder->File("drives") / "z:");
    ::setenv("TRIALDESK_DRIVES", FFolder->File("drives").c_str(), 1);
    FMessages = std::make_unique<TMessageCapture>();
    // Repeated for each test because some of them unregister the converter.
    TComEnvironment::RegisterConverter(TD_FAKE_TABULON_DLL);
    ResetFakeState();
  }
  // Qt Test calls this after a failed slot too, so the message capture and the folder do not
  // outlive their test.
  void cleanup() {
    FMessages.reset();
    FFolder.reset();
  }

  void convertsForRealWithTheLibraryBesideTheProgram() {
    // A conversion service of this test's own, in folders of its own, ended with the test.
    const test::PrivateOfficeFolders offices;
    // The component and its office helper, which it looks for beside itself.
    std::filesystem::copy_file(TD_TABULON_DLL, FFolder->File("Tabulon.dll"));
    std::filesystem::copy_file(std::filesystem::path(TD_TABULON_DLL).parent_path() / "tabulon-office",
                               FFolder->File("tabulon-office"));
    WriteBytes(FFolder->File("book.csv"), "Name,Count\nalpha,1\nbeta,2\n");
    auto form = MakeFormWithTexts(FileName("book.csv"), FileName("book.pdf"), "-cpdf");
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList{"message: Convert complete"});
    QVERIFY(ReadBytes(FFolder->File("book.pdf")).starts_with("%PDF"));
    QVERIFY2(FakeCalls().isEmpty(),
             "the registered converter is not used when the library is beside the program");
  }

  void destinationAlreadyPresentCountsAsComplete() {
    WriteBytes(FFolder->File("old.pdf"), "from an earlier run");
    auto form = MakeFormWithTexts(FileName("in.xls"), FileName("old.pdf"), "-c PDF");
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList{"message: Convert complete"});
    QCOMPARE(FakeCalls(), QStringList({"SetNumber|777", "Convert|" + FileName("in.xls") + "|" +
                                                            FileName("old.pdf") + "|-c PDF"}));
    QCOMPARE(FakeState().LiveInstances, 0);
  }

  void withoutOutputTheComponentsErrorTextIsShown_data() {
    QTest::addColumn<QString>("errorText");
    QTest::newRow("a text") << "The source file is not a workbook";
    QTest::newRow("empty") << "";
  }

  void withoutOutputTheComponentsErrorTextIsShown() {
    QFETCH(QString, errorText);
    auto form = MakeFormWithTexts("", "", "");  // empty edits go to the component as they are
    FakeState().ErrorText = errorText.toStdU16String();
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(FMessages->Messages(), (std::vector<TCapturedMessage>{{TMessageKind::Message, errorText}}));
    QCOMPARE(FakeCalls(), QStringList({"SetNumber|777", "Convert|||", "GetErrorText"}));
    QCOMPARE(FakeState().LiveInstances, 0);
  }

  void componentNeitherBesideNorRegistered() {
    TComEnvironment::UnregisterConverter();
    auto form = MakeFormWithTexts("c:\\Source.XLS", "c:\\Dest.PDF", "-cpdf");
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList{"message: " + ClassNotRegisteredText()});
    QVERIFY2(ReadBytes(FFolder->File("Trialdesk.xml")).find("Source=\"c:\\Source.XLS\"") != std::string::npos,
             "the settings are stored before the component is obtained");
  }

  void libraryBesideWithoutObjectCallsNothing() {
    WriteBytes(FFolder->File("Tabulon.dll"), "not a library");
    auto form = MakeFormWithTexts("a.xls", "b.pdf", "-cpdf");
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList{"message: No converter object could be created from \"" +
                                             FileName("Tabulon.dll") + "\""});
    QCOMPARE(FakeCalls(), QStringList());
  }

  void noteDoubleClickAsksTheRegisteredComponent() {
    std::filesystem::copy_file(TD_TABULON_DLL, FFolder->File("Tabulon.dll"));  // never used here
    auto form = MakeFormWithTexts("a", "b", "c");
    QTest::mouseDClick(ControlOf<QLabel>(*form, "Label4"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList());
    QCOMPARE(FakeCalls(), QStringList{"QueryText"});
    QCOMPARE(FakeState().LiveInstances, 0);
  }

  void noteDoubleClickWithoutRegistrationReportsTheError() {
    auto form = MakeFormWithTexts("a", "b", "c");
    TComEnvironment::UnregisterConverter();
    QTest::mouseDClick(ControlOf<QLabel>(*form, "Label4"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList{"error report: " + ClassNotRegisteredText()});
  }

  void startupConversionWritesTheOutputStream() {
    // 3 << 20 is 3145728 bytes, so the copy into the stream and back out takes more than one step.
    const std::string workbook(3 << 20, 'w');  // several blocks
    WriteBytes(ZFolder() / "Test_xlsx.xlsx", workbook);
    WriteBytes(ZFolder() / "Test_xlsx.docx", "an older output, longer than nothing");
    auto form = MakeForm();
    QCOMPARE(form->windowTitle(), "DEBUG !!!");
    QCOMPARE(FMessages->Lines(), QStringList());
    QCOMPARE(FakeCalls(), QStringList{"ConvertStream|Z:\\0\\Test_xlsx.xlsx|-c DOC"});
    // The fake notes where the input stream stood when it was called. Filling the stream leaves it
    // at its end, and the program hands it over like that, so the position equals the size.
    QCOMPARE(FakeState().InputPosition, static_cast<long long>(workbook.size()));  // not rewound
    // The output is expected to hold the workbook's bytes unchanged, so a lost or repeated block,
    // or a remainder of the older file, would show.
    QVERIFY(ReadBytes(ZFolder() / "Test_xlsx.docx") == workbook);
    QCOMPARE(FakeState().LiveInstances, 0);
  }

  void startupConversionErrors_data() {
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<bool>("noStream");
    QTest::addColumn<bool>("outputIsFolder");
    QTest::addColumn<QString>("report");  // %1: the folder of drive Z:, subfolder 0
    QTest::newRow("no workbook") << false << false << false
                                 << "Cannot open file \"%1/Test_xlsx.xlsx\". " + Q(std::strerror(ENOENT));
    QTest::newRow("output cannot be created")
        << true << false << true << "Cannot create file \"%1/Test_xlsx.docx\". " + Q(std::strerror(EISDIR));
    QTest::newRow("success without a stream")
        << true << true << false
        << "The converter reported success but returned no stream for \"Z:\\0\\Test_xlsx.xlsx\"";
  }

  // The flags choose the stage that fails: opening the input, creating the output, or receiving a
  // stream after reported success. In each row there is exactly one error report, the caption is
  // still changed and no converter instance is left over.
  void startupConversionErrors() {
    QFETCH(bool, workbook);
    QFETCH(bool, noStream);
    QFETCH(bool, outputIsFolder);
    QFETCH(QString, report);
    if (workbook) WriteBytes(ZFolder() / "Test_xlsx.xlsx", "PK");
    // A folder under the output's name cannot be opened for writing even by root, which gives
    // EISDIR reliably.
    if (outputIsFolder) std::filesystem::create_directory(ZFolder() / "Test_xlsx.docx");
    FakeState().ConvertStreamGivesNoStream = noStream;
    auto form = MakeForm();
    QCOMPARE(form->windowTitle(), "DEBUG !!!");
    QCOMPARE(FMessages->Lines(), QStringList{"error report: " + report.replace("%1", Q(ZFolder().string()))});
    QCOMPARE(FakeState().LiveInstances, 0);
    // Asks for a regular file and not for mere existence, because in one row a folder stands there
    // on purpose.
    QCOMPARE(std::filesystem::is_regular_file(ZFolder() / "Test_xlsx.docx"), false);
  }

  // A stream that ends before its size must not replace the file with a truncated one.
  void savingAStreamThatEndsEarlyKeepsTheOldFile() {
    // Claims 10 bytes but yields none.
    class TShortStream : public TStream {
     public:
      int64_t Read(void*, int64_t) override { return 0; }
      int64_t Write(const void*, int64_t) override { return 0; }
      // Seeking by 0 from the end returns 10, so anyone asking for the size is told 10 bytes,
      // while Read delivers 0 of them.
      int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int64_t base = origin == TSeekOrigin::soEnd       ? 10
                             : origin == TSeekOrigin::soCurrent ? FPosition
                                                                : 0;
        return FPosition = base + offset;
      }

     private:
      int64_t FPosition = 0;
    };
    WriteBytes(FFolder->File("out.docx"), "old");
    // The adapter takes ownership of the short stream, and the COM pointer keeps the adapter alive
    // until the end of the test.
    const TComPtr<IStream> stream = MakeComObject<TStreamAdapter>(std::make_unique<TShortStream>());
    bool raised = false;
    try {
      SaveStreamToFile(stream.Get(), FromUtf8(FFolder->File("out.docx").string()));
    } catch (const Exception&) {
      raised = true;
    }
    // Both halves matter: the caller must learn of the short stream, and the old three bytes must
    // still be there, so the target may not be emptied before the data is complete.
    QVERIFY(raised);
    QCOMPARE(ReadBytes(FFolder->File("out.docx")), std::string("old"));
  }

  // The whole Test flow shows the wait cursor; the message box comes with the usual cursor.
  void waitCursorDuringTest() {
    auto form = MakeFormWithTexts("in.xls", "out.pdf", "-cpdf");
    std::optional<Qt::CursorShape> duringConversion;
    FakeState().DuringConversion = [&] {
      if (const QCursor* cursor = QApplication::overrideCursor()) duringConversion = cursor->shape();
    };
    bool cursorOverMessage = true;
    const TMessageHandler capture = SetMessageHandler([&](TMessageKind, const UnicodeString&) {
      cursorOverMessage = QApplication::overrideCursor() != nullptr;
    });
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    SetMessageHandler(capture);
    QCOMPARE(duringConversion, std::optional(Qt::WaitCursor));
    QVERIFY2(!cursorOverMessage, "the message box shows the usual cursor");
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // A slow start-up conversion shows its indicator, already painted, before the form shows; the
  // indicator is gone when the form is built.
  void indicatorDuringASlowStartupConversion() {
    WriteBytes(ZFolder() / "Test_xlsx.xlsx", "PK");
    FakeState().DelayMs = 300;
    QString text;
    bool exposed = false;
    bool centred = false;
    // Runs in the middle of the conversion, while the constructor is still busy, so it looks for
    // the indicator among the top-level windows by type and object name. The results go into
    // locals and are checked later, since a failing check in here would only leave the lambda.
    FakeState().DuringConversion = [&] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* indicator = qobject_cast<QLabel*>(window);
        if (!indicator || indicator->objectName() != "Progress" || !indicator->isVisible()) continue;
        text = indicator->text();
        exposed = indicator->windowHandle() && indicator->windowHandle()->isExposed();
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Centres are whole pixels and odd or even sizes round differently, so a total offset of
        // up to 2 is accepted.
        centred = (indicator->geometry().center() - screenCentre).manhattanLength() <= 2;
      }
    };
    auto form = MakeForm();
    QCOMPARE(text, QString::fromUtf8("Converting Z:\\0\\Test_xlsx.xlsx\u2026"));
    QVERIFY2(exposed, "the indicator is on the screen before the conversion starts");
    QVERIFY(centred);
    QVERIFY(!form->isVisible());
    QCOMPARE(FMessages->Lines(), QStringList());
    for (const QWidget* window : QApplication::topLevelWidgets()) QVERIFY(window->objectName() != "Progress");
  }

  void startupConversionWithoutRegistration() {
    TComEnvironment::UnregisterConverter();
    // With the workbook in place, the missing registration is the one thing that can fail, so the
    // report cannot be about the file.
    WriteBytes(ZFolder() / "Test_xlsx.xlsx", "PK");
    auto form = MakeForm();
    QCOMPARE(form->windowTitle(), "DEBUG !!!");
    QCOMPARE(FMessages->Lines(), QStringList{"error report: " + ClassNotRegisteredText()});
  }
};

}  // namespace td::test

// QTEST_MAIN supplies the main function with its QApplication and runs the slots. The moc include
// after it is needed because the Q_OBJECT class stands in a source file and not in a header.
QTEST_MAIN(td::test::FlowTest)
#include "FlowTest.moc"
