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
    TempDir Folder;
    TMessageCapture Messages;
    TForm1 Form{FolderName(Folder)};
  };

 private slots:
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Label2") << "Label2"
                            << "QLabel"
                            << "Source" << QRect(16, 11, 34, 13);
    QTest::newRow("edSrc") << "edSrc"
                           << "QLineEdit"
                           << "c:\\Source.XLS" << QRect(56, 8, 385, 21);
    QTest::newRow("Label3") << "Label3"
                            << "QLabel"
                            << "Dest" << QRect(26, 42, 22, 13);
    QTest::newRow("edDest") << "edDest"
                            << "QLineEdit"
                            << "c:\\Dest.PDF" << QRect(56, 40, 385, 21);
    QTest::newRow("Label1") << "Label1"
                            << "QLabel"
                            << "Params" << QRect(16, 75, 35, 13);
    QTest::newRow("edParams") << "edParams"
                              << "QLineEdit"
                              << "-cpdf" << QRect(56, 72, 385, 21);
    QTest::newRow("Label4") << "Label4"
                            << "QLabel"
                            << "If you use ActiveX on a web-server, please, remember to register it in your "
                               "web-server account"
                            << QRect(56, 104, 269, 26);
    QTest::newRow("bnTest") << "bnTest"
                            << "QPushButton"
                            << "Test" << QRect(368, 104, 75, 25);
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    TFreshForm fresh;
    auto* control = fresh.Form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(control->metaObject()->className(), kind);
    QCOMPARE(control->property("text").toString(), text);
    QCOMPARE(control->geometry(), geometry);
  }

  void noOtherControls() {
    TFreshForm fresh;
    QStringList names;
    for (const QWidget* child : fresh.Form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      names << child->objectName();
    names.sort();
    QCOMPARE(names,
             QStringList({"Label1", "Label2", "Label3", "Label4", "bnTest", "edDest", "edParams", "edSrc"}));
    QVERIFY(fresh.Form.Label4->wordWrap());
    for (const QLabel* label : {fresh.Form.Label1, fresh.Form.Label2, fresh.Form.Label3})
      QVERIFY(!label->wordWrap());
  }

  void window() {
    TFreshForm fresh;
    QCOMPARE(fresh.Form.objectName(), "Form1");
    QCOMPARE(fresh.Form.pos(), QPoint(46, 178));
    QCOMPARE(fresh.Form.size(), QSize(448, 144));
    QCOMPARE(fresh.Form.font().family(), "MS Sans Serif");
    QCOMPARE(fresh.Form.font().pixelSize(), 11);
    QCOMPARE(fresh.Form.backgroundRole(), QPalette::Button);
    // The start-up conversion has already marked the caption.
    QCOMPARE(fresh.Form.windowTitle(), "DEBUG !!!");
  }

  void focusStartsInParamsAndTabFollowsTheOrder() {
    TFreshForm fresh;
    fresh.Form.show();
    fresh.Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fresh.Form));
    QCOMPARE(QApplication::focusWidget(), fresh.Form.edParams);
    const QList<QWidget*> order = {fresh.Form.edSrc, fresh.Form.edDest, fresh.Form.bnTest,
                                   fresh.Form.edParams};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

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
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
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
