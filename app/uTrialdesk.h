// The program's one window: three edits, the Test button and the note label, with the Test flow, the
// note flow, the remembered texts and the start-up stream conversion.
#pragma once

#include <QWidget>

#include "app/Tabulon_TLB.h"
#include "com/ComPtr.h"
#include "platform/SysUtils.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace td {

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate; an error escaping FormCreate goes to the default error
  // report and the window is built all the same. programFolder (ending with its delimiter) is where
  // the component library and the settings file are looked for.
  explicit TForm1(UnicodeString programFolder, QWidget* parent = nullptr);

  QLabel* Label2;
  QLineEdit* edSrc;
  QLabel* Label3;
  QLineEdit* edDest;
  QLabel* Label1;
  QLineEdit* edParams;
  QLabel* Label4;
  QPushButton* bnTest;

  // Loads the remembered texts, then runs the start-up conversion.
  void FormCreate();
  // Stores the texts, then converts the source into the destination with the component.
  void bnTestClick();
  // Asks a registered component for its text.
  void Label4DblClick();
  // Converts the fixed test workbook through the component's stream interface; marks the caption.
  void RunStartupConversion();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  UnicodeString SettingsFileName() const;
  void LoadSettings();
  void StoreSettings();
  // The component from the library in the program folder when it is there, else the registered one.
  TComPtr<ITabulonX> ObtainConverter() const;

  UnicodeString FProgramFolder;
};

}  // namespace td
