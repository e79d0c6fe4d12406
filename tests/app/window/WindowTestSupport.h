// Shared fixtures of the window's tests: captured messages, a private class registration, a program
// folder of its own per test, and the fake converter's state.
#pragma once

#include <QString>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/app/support/FakeConverter.h"
#include "trialdesk/app/AppMessages.h"
#include "trialdesk/app/FormDesign.h"
#include "trialdesk/app/Tabulon_TLB.h"
#include "trialdesk/app/uTrialdesk_qt.h"
#include "trialdesk/com/ComError.h"

namespace td::test {

// The form's control called name, as the design names it (FormDesign.h); null when it has none.
template <typename Widget = QWidget>
Widget* ControlOf(const QWidget& form, std::string_view name) {
  return form.findChild<Widget*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                 Qt::FindDirectChildrenOnly);
}

struct TCapturedMessage {
  TMessageKind Kind;
  QString Text;
  bool operator==(const TCapturedMessage&) const = default;
};

inline QString KindName(TMessageKind kind) {
  return kind == TMessageKind::Message ? QStringLiteral("message") : QStringLiteral("error report");
}

// Captures every message box while it lives.
class TMessageCapture {
 public:
  TMessageCapture()
      : FPrevious(SetMessageHandler([this](TMessageKind kind, const UnicodeString& text) {
          FMessages.push_back({kind, QString::fromStdU16String(text)});
        })) {}
  TMessageCapture(const TMessageCapture&) = delete;
  TMessageCapture& operator=(const TMessageCapture&) = delete;
  ~TMessageCapture() { SetMessageHandler(std::move(FPrevious)); }

  const std::vector<TCapturedMessage>& Messages() const { return FMessages; }
  // The messages as one text each ("message: ..."), for readable comparisons.
  QStringList Lines() const {
    QStringList lines;
    for (const TCapturedMessage& message : FMessages) lines << KindName(message.Kind) + ": " + message.Text;
    return lines;
  }
  void Clear() { FMessages.clear(); }

 private:
  std::vector<TCapturedMessage> FMessages;
  TMessageHandler FPrevious;
};

// COM on the test thread, with class registration folders private to the test process.
class TComEnvironment : public TFakeConverterEnvironment {
 public:
  static void RegisterConverter(const char* libraryPath) {
    QCOMPARE_EQ(TFakeConverterEnvironment::RegisterConverter(libraryPath), S_OK);
  }
  static void UnregisterConverter() { QCOMPARE_EQ(TFakeConverterEnvironment::UnregisterConverter(), S_OK); }
};

inline QStringList FakeCalls() {
  QStringList calls;
  for (const std::u16string& call : FakeState().Calls) calls << QString::fromStdU16String(call);
  return calls;
}

// The program folder of one test: its name ends with a delimiter, as the program's does.
inline UnicodeString FolderName(const TempDir& dir) {
  return FromUtf8(dir.Path().string() + "/");
}

inline QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// The report of a class that is not registered, as the user reads it.
inline QString ClassNotRegisteredText() {
  return Q(SysErrorMessage(REGDB_E_CLASSNOTREG)) + ", ClassID: {27C951A1-D559-426C-B6FC-E1F63703C16E}";
}

}  // namespace td::test
