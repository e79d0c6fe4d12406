// The remembered texts: stored on every Test, loaded at start without writing.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>

#include "tests/app/window/WindowTestSupport.h"
#include "trialdesk/platform/FileLock.h"

namespace td::test {

namespace {

// The exact bytes one click on Test must leave when the edits still hold their defaults. The
// comparison covers the whole file, so CRLF line ends, the two-space indent and the attribute
// order Source, Dest, Param all count.
constexpr std::string_view kFirstFile =
    "<?xml version=\"1.0\"?>\r\n"
    "<!-- created by Zantrel XML package -->\r\n"
    "  <ConvertFile Source=\"c:\\Source.XLS\" Dest=\"c:\\Dest.PDF\" Param=\"-cpdf\" />\r\n";

}  // namespace

// The test object lives through all its test functions, so whatever must start afresh is rebuilt
// in init. Forms are left to the tests, because a form reads the settings file while it is
// constructed and the file must be in place before that.
class SettingsTest : public QObject {
  Q_OBJECT

  TComEnvironment FCom;
  std::unique_ptr<TempDir> FFolder;
  std::unique_ptr<TMessageCapture> FMessages;

  std::unique_ptr<TForm1> MakeForm() { return std::make_unique<TForm1>(FolderName(*FFolder)); }
  std::filesystem::path SettingsFile() const { return FFolder->File("Trialdesk.xml"); }
  // Source, destination, parameters: the expected lists below use this order.
  QStringList Edits(const TForm1& form) const {
    return {ControlOf<QLineEdit>(form, "edSrc")->text(), ControlOf<QLineEdit>(form, "edDest")->text(),
            ControlOf<QLineEdit>(form, "edParams")->text()};
  }

 private slots:
  // The capture stands before any form is made, since construction alone can already raise a
  // report, as the unreadable file shows.
  void init() {
    FFolder = std::make_unique<TempDir>();
    FMessages = std::make_unique<TMessageCapture>();
    TComEnvironment::RegisterConverter(TD_FAKE_TABULON_DLL);
  }
  // Runs after a failed test too, so the earlier message handler comes back before the next init
  // installs a new capture.
  void cleanup() {
    FMessages.reset();
    FFolder.reset();
  }

  void firstTestWritesTheThreeLines() {
    auto form = MakeForm();
    QVERIFY2(!std::filesystem::exists(SettingsFile()), "start-up never writes the file");
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(ReadBytes(SettingsFile()), kFirstFile);
    // A second click must give the same bytes: storing updates the existing element and does not
    // append another.
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(ReadBytes(SettingsFile()), kFirstFile);
  }

  void storedTextsComeBackOnTheNextStart() {
    {
      // The inner block destroys the first form, so the second can get these texts only from the
      // file.
      auto form = MakeForm();
      ControlOf<QLineEdit>(*form, "edSrc")->setText("  c:\\Tom & Jerry.xls ");
      ControlOf<QLineEdit>(*form, "edDest")->setText("");
      ControlOf<QLineEdit>(*form, "edParams")->setText("-c DOC");
      QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    }
    const std::string stored = ReadBytes(SettingsFile());
    // Stored as typed: outer blanks stay, the ampersand is escaped, and the emptied Dest leaves no
    // attribute at all.
    QVERIFY2(stored.find("  <ConvertFile Source=\"  c:\\Tom &amp; Jerry.xls \" Param=\"-c DOC\" />\r\n") !=
                 std::string::npos,
             stored.c_str());
    auto next = MakeForm();
    // Loading trims the outer blanks and gives the missing Dest its default.
    QCOMPARE(Edits(*next), QStringList({"c:\\Tom & Jerry.xls", "c:\\Dest.PDF", "-c DOC"}));
    QCOMPARE(ReadBytes(SettingsFile()), stored);
  }

  void handEditedFilesAreRead_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("edits");
    // Element and attribute names match in either case, and the XML declaration may be absent.
    QTest::newRow("lower case") << QByteArray("<convertfile source=\"a.xls\" dest=\"b.pdf\" param=\"-x\"/>")
                                << QStringList{"a.xls", "b.pdf", "-x"};
    QTest::newRow("upper case") << QByteArray("<CONVERTFILE SOURCE=\"a.xls\" DEST=\"b.pdf\" PARAM=\"-x\"/>")
                                << QStringList{"a.xls", "b.pdf", "-x"};
    // Only the first ConvertFile counts. It has no Dest, so the default applies and not the "2" of
    // the second element.
    QTest::newRow("first of several")
        << QByteArray(
               "<Other Source=\"o\"/><ConvertFile Source=\"1\"/><ConvertFile Source=\"2\" Dest=\"2\"/>")
        << QStringList{"1", "c:\\Dest.PDF", "-cpdf"};
    // Entities are decoded and outer blanks trimmed; an empty Param falls back to the default just
    // as a missing one does.
    QTest::newRow("entities and blanks")
        << QByteArray("<ConvertFile Source=\" R&amp;D\\x.xls \" Dest=\"&quot;q&quot;\" Param=\"\"/>")
        << QStringList{"R&D\\x.xls", "\"q\"", "-cpdf"};
    QTest::newRow("no key") << QByteArray("<Other/>")
                            << QStringList{"c:\\Source.XLS", "c:\\Dest.PDF", "-cpdf"};
  }

  void handEditedFilesAreRead() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, edits);
    WriteBytes(SettingsFile(), file.toStdString());
    auto form = MakeForm();
    QCOMPARE(Edits(*form), edits);
    // Reading must not tidy the file, even where the edits differ from what it holds.
    QCOMPARE(ReadBytes(SettingsFile()), file.toStdString());
  }

  void otherElementsSurviveATest() {
    WriteBytes(SettingsFile(), "<A x=\"1\"/>\r\n<ConvertFile Param=\"-p\" Source=\"s\"/>\r\n<B/>\r\n");
    auto form = MakeForm();
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    // The whole file is written anew: the header is added and spacing made uniform, while the
    // other elements keep their places. ConvertFile keeps its own attribute order, Param before
    // Source, and the new Dest goes last.
    QCOMPARE(ReadBytes(SettingsFile()),
             "<?xml version=\"1.0\"?>\r\n"
             "<!-- created by Zantrel XML package -->\r\n"
             "  <A x=\"1\" />\r\n"
             "  <ConvertFile Param=\"-p\" Source=\"s\" Dest=\"c:\\Dest.PDF\" />\r\n"
             "  <B />\r\n");
  }

  // A settings file that exists but cannot be read. /proc/self/mem opens but fails every read at
  // offset 0, even for root, whom file permissions would not stop.
  void unreadableFileAtStartAndOnTest() {
    std::filesystem::create_symlink("/proc/self/mem", SettingsFile());
    auto form = MakeForm();
    // The store's own message reaches the report, with the system's reason.
    const QString failure = "Cannot open file \"" + QString::fromStdString(SettingsFile().string()) + "\". " +
                            QString::fromStdString(std::generic_category().message(EIO));
    QCOMPARE(FMessages->Lines(), QStringList{"error report: " + failure});
    QCOMPARE(Edits(*form), QStringList({"c:\\Source.XLS", "c:\\Dest.PDF", "-cpdf"}));
    QCOMPARE(form->windowTitle(), "Test TabulonX.dll");  // no start-up conversion
    // Clears what start-up left behind, so the checks below see the click alone.
    ResetFakeState();
    FMessages->Clear();
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QCOMPARE(FMessages->Lines(), QStringList{"error report: " + failure});
    // An unreadable store stops the click before the converter is called.
    QCOMPARE(FakeCalls(), QStringList());
  }

  // A settings file that cannot be written (here a folder stands where its lock file goes, which stops
  // root too): nothing is reported and the conversion goes on.
  void unwritableSettingsFileStillConverts() {
    const std::filesystem::path lockFile = CompanionFile(SettingsFile().string(), ".lock");
    std::filesystem::create_directory(lockFile);
    auto form = MakeForm();
    // Points the output into the test's own folder instead of the default path.
    ControlOf<QLineEdit>(*form, "edDest")->setText(QString::fromStdString(FFolder->File("out.pdf").string()));
    ResetFakeState();
    FMessages->Clear();
    QTest::mouseClick(ControlOf<QPushButton>(*form, "bnTest"), Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(SettingsFile()));
    QCOMPARE(FakeCalls().size(), 3);  // SetNumber, Convert, GetErrorText
    QCOMPARE(FMessages->Lines(), QStringList{"message: "});
  }
};

}  // namespace td::test

// The generated .moc is included below because the Q_OBJECT class is defined in a source file, not
// a header.
QTEST_MAIN(td::test::SettingsTest)
#include "SettingsTest.moc"
