/*
 * Delivers user messages and error reports, through an installed handler or else a modal box.
 * ShowMessage and HandleException both end in Deliver, which asks CurrentHandler for the one
 * shared handler. RunHandler catches what a callback throws and passes it to HandleException while
 * the catch is still active.
 */
#include "app/AppMessages.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <exception>
#include <utility>

namespace td {

namespace {

TMessageHandler& CurrentHandler() {
  static TMessageHandler handler;
  return handler;
}

void ShowBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok);
  // Shown before it is placed: the box settles its size only when it first shows.
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  // With the screen centre at x 960, the frame centre at 400 and the box at 300, the box moves to
  // 960 - 400 + 300 = 860.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    box.move(screen->availableGeometry().center() - box.frameGeometry().center() + box.pos());
  box.exec();
}

void Deliver(TMessageKind kind, const QString& text) {
  if (const TMessageHandler& handler = CurrentHandler()) {
    handler(kind, text);
    return;
  }
  ShowBox(kind == TMessageKind::Message ? QMessageBox::NoIcon : QMessageBox::Critical, text);
}

}  // namespace

TMessageHandler SetMessageHandler(TMessageHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

void ShowMessage(const QString& text) {
  Deliver(TMessageKind::Message, text);
}

void HandleException() {
  try {
    // Rethrowing recovers the active exception's type; with none active, the program terminates.
    throw;
  } catch (const std::exception& error) {
    Deliver(TMessageKind::ErrorReport, QString::fromStdString(error.what()));
  } catch (...) {
    Deliver(TMessageKind::ErrorReport, QStringLiteral("Unknown error"));
  }
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    HandleException();
  }
}

QString TitleFromProgramFile(const QString& fileName) {
  QString title = QFileInfo(fileName).fileName();
  // "MYTOOL.v2.exe" is cut to "MYTOOL" and becomes "Mytool"; a name starting with a period gives
  // an empty title.
  const qsizetype period = title.indexOf(u'.');
  if (period >= 0) title.truncate(period);
  if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
  return title;
}

QString ApplicationTitle() {
  return TitleFromProgramFile(QCoreApplication::applicationFilePath());
}

}  // namespace td
