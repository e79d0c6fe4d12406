// The message boxes on Qt.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "trialdesk/app/MessageBox.h"

namespace td {

void ShowMessageBox(TMessageKind kind, const UnicodeString& text) {
  QMessageBox box(kind == TMessageKind::Message ? QMessageBox::NoIcon : QMessageBox::Critical,
                  QString::fromStdU16String(ApplicationTitle()), QString::fromStdU16String(text),
                  QMessageBox::Ok);
  // Shown before it is placed: the box settles its size only when it first shows.
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    box.move(screen->availableGeometry().center() - box.frameGeometry().center() + box.pos());
  box.exec();
}

UnicodeString ApplicationTitle() {
  return TitleFromProgramFile(QCoreApplication::applicationFilePath().toStdU16String());
}

}  // namespace td
