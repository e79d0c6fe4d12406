// The program's one window on Qt: three edits, the Test button and the note label. The flows behind
// them live in FormFlows; this face shows the controls and lends itself to the flows as their view.
#pragma once

#include <QWidget>
#include <memory>
#include <string_view>

#include "trialdesk/app/FormFlows.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace td {

class TForm1 : public QWidget, private TFormView {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate; an error escaping FormCreate goes to the default error
  // report and the window is built all the same. programFolder (ending with its delimiter) is where
  // the component library and the settings file are looked for.
  explicit TForm1(UnicodeString programFolder, QWidget* parent = nullptr);
  ~TForm1() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes the controls of the design (FormDesign.h), each owned by the form and named as designed.
  void CreateControls();
  void SetTabOrder();
  // The control of the design called name, of the given widget class; raises when the form has none.
  template <typename Widget>
  Widget* Control(std::string_view name) const;
  QLineEdit* Edit(TFormText edit) const;

  UnicodeString GetText(TFormText edit) const override;
  void SetText(TFormText edit, const UnicodeString& text) override;
  void SetCaption(const UnicodeString& caption) override;
  void ShowMessage(const UnicodeString& text) override;
  void ReportError(const UnicodeString& text) override;
  void SetBusy(bool busy) override;
  void ShowProgress(const UnicodeString& text) override;
  void HideProgress() override;

  QLineEdit* FSource = nullptr;
  QLineEdit* FDest = nullptr;
  QLineEdit* FParams = nullptr;
  QLabel* FNote = nullptr;
  QPushButton* FTest = nullptr;
  TFormFlows FFlows;
  // The start-up conversion's indicator: a window of its own, not a child of the form.
  std::unique_ptr<QLabel> FProgress;
};

}  // namespace td
