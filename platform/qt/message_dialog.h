// The modal message dialog behind every message box of the window system:
// an icon, the text, and a row of buttons, each with the result it returns.
// Built by hand rather than from QMessageBox so that the button order, the
// default and escape buttons, a Help button that does not close the dialog
// and the result of closing the window are exactly ours.
#pragma once
#include <QDialog>
#include <QString>
#include <QStyle>
#include <vector>

class QPushButton;

namespace bas::qt {

struct ButtonChoice {
  QString text;  // with its mnemonic ("&Yes")
  int result;    // 0: the button does not close the dialog (Help)
};

struct DialogRequest {
  QString caption;
  QString text;
  bool hasIcon = false;
  QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
  QString iconName;  // for the test log: "warning", "question", ...
  std::vector<ButtonChoice> buttons;
  int defaultButton = -1;  // index into buttons, -1 none
  int escapeResult = 0;    // result of the Escape key; 0 ignores it
  int closeResult = 0;     // result of closing the window; 0 keeps it open
};

// Builds the dialog of a MESSAGEDLG, DLGRESULT or SHOWMESSAGE call, and of
// a message box with the platform's style bits.
DialogRequest messageDialogRequest(const QString& text, int kind, uint32_t buttons, const QString& title);
DialogRequest simpleMessageRequest(const QString& text, const QString& caption);
DialogRequest messageBoxRequest(const QString& text, const QString& caption, uint32_t style);

class MessageDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MessageDialog(const DialogRequest& request);

  const DialogRequest& request() const { return request_; }
  const std::vector<QPushButton*>& buttons() const { return buttons_; }

  void reject() override;  // Escape

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  DialogRequest request_;
  std::vector<QPushButton*> buttons_;
};

}  // namespace bas::qt
