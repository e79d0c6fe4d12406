// The window's controls, geometry and focus, the application's title and the simple message box.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "tests/app/window/WindowTestSupport.h"
#include "trialdesk/app/MessageBox.h"

namespace td::test {

class FormTest : public QObject {
  Q_OBJECT

  TComEnvironment FCom;

  // A window on an empty program folder with the converter unregistered; its start-up report is
  // captured and dropped.
  struct TFreshForm {
    // The order of the members matters: the folder must exist and the capture must be active
    // before the form's constructor runs and reports. On destruction the form goes first, while
    // both are still there.
    TempDir Folder;
    TMessageCapture Messages;
    TForm1 Form{FolderName(Folder)};
  };

 private slots:
  // Every control of the design, as the face made it.
  void controls() {
    TFreshForm fresh;
    for (const TControlDesign& design : kControls) {
      const QString name = QString::fromUtf8(design.Name.data(), static_cast<qsizetype>(design.Name.size()));
      auto* control = ControlOf(fresh.Form, design.Name);
      QVERIFY2(control, qPrintable(name));
      const char* kinds[] = {"QLabel", "QLineEdit", "QPushButton"};
      QCOMPARE(control->metaObject()->className(), kinds[static_cast<int>(design.Kind)]);
      QCOMPARE(control->property("text").toString(),
               QString::fromUtf16(design.Text.data(), static_cast<qsizetype>(design.Text.size())));
      QCOMPARE(control->geometry(), QRect(design.Left, design.Top, design.Width, design.Height));
      if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->wordWrap(), design.WordWrap);
    }
  }

  void noOtherControls() {
    TFreshForm fresh;
    QCOMPARE(fresh.Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
             static_cast<qsizetype>(kControls.size()));
  }

  void window() {
    TFreshForm fresh;
    QCOMPARE(fresh.Form.objectName(), "Form1");
    QCOMPARE(fresh.Form.pos(), QPoint(kForm.Left, kForm.Top));
    QCOMPARE(fresh.Form.size(), QSize(kForm.ClientWidth, kForm.ClientHeight));
    QCOMPARE(fresh.Form.font().family(), "MS Sans Serif");
    QCOMPARE(fresh.Form.font().pixelSize(), kForm.FontPixels);
    QCOMPARE(fresh.Form.backgroundRole(), QPalette::Button);
    // The start-up conversion has already marked the caption.
    QCOMPARE(fresh.Form.windowTitle(), "DEBUG !!!");
  }

  void focusStartsInParamsAndTabFollowsTheOrder() {
    TFreshForm fresh;
    fresh.Form.show();
    fresh.Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fresh.Form));
    QCOMPARE(QApplication::focusWidget(), ControlOf(fresh.Form, "edParams"));
    // Tab walks the design's order and comes round to its start.
    for (size_t i = 1; i <= kTabOrder.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), ControlOf(fresh.Form, kTabOrder[i % kTabOrder.size()]));
    }
  }

  // The rows fix the rule: drop the folder, cut at the first period, keep the first character and
  // put the rest in lower case. In /a.b/My.Prog.exe the folder goes first, so its period does not
  // count and My remains; .hidden is cut at once and leaves nothing.
  void titleFromProgramFile_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/opt/app/Trialdesk"
                           << "Trialdesk";
    QTest::newRow("upper case, extension") << "/opt/app/TRIALDESK.EXE"
                                           << "Trialdesk";
    QTest::newRow("first letter kept") << "trialDesk.exe"
                                       << "trialdesk";
    QTest::newRow("up to the first period") << "/a.b/My.Prog.exe"
                                            << "My";
    QTest::newRow("one letter") << "T"
                                << "T";
    QTest::newRow("leading period") << ".hidden"
                                    << "";
  }

  void titleFromProgramFile() {
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QCOMPARE(QString::fromStdU16String(TitleFromProgramFile(fileName.toStdU16String())), title);
  }

  // Without a captured handler the simple message box is a real modal box: the text, OK, the
  // application's title as caption, centred on the screen.
  void simpleMessageBox() {
    QString title, text;
    QMessageBox::StandardButtons buttons;
    QPoint centre;
    // ShowMessage blocks in the box's own event loop, so the timer is set beforehand and fires
    // inside that loop. It reads the box's properties while the box is open and then accepts it,
    // without which the call would not return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // If no message box is up, the strings stay empty and the title comparison below fails.
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      buttons = box->standardButtons();
      centre = box->frameGeometry().center();
      box->accept();
    });
    ShowMessage(u"Convert complete");
    QCOMPARE(title, QString::fromStdU16String(ApplicationTitle()));
    QCOMPARE(title, "window_form_tests");  // the first character keeps its case
    QCOMPARE(text, "Convert complete");
    QCOMPARE(buttons, QMessageBox::Ok);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((centre - screenCentre).manhattanLength() <= 2, "the box is centred on the screen");
  }
};

}  // namespace td::test

QTEST_MAIN(td::test::FormTest)
#include "FormTest.moc"
