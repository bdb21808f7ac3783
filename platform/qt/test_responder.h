// The scripted responder of the GUI tests: answers each modal dialog the way
// a user would, from a script in the environment variable BASRT_TEST_PRESS,
// and describes every dialog it answers on standard error. Only tests set
// the variable; without it the responder does nothing.
//
// The script is a comma-separated list, one answer per dialog in the order
// they appear: a button's text without its mnemonic ("No", "Help") is
// clicked with the mouse; "<Escape>" and "<Return>" are typed; "<Close>"
// closes the window; "<Snap:FILE>" saves a picture of the dialog as it is
// drawn (PNG) and leaves it open. An answer that does not close the dialog (Help) is
// followed by the next one on the same dialog. When the script is used up
// the dialog is closed.
#pragma once
#include <QIcon>
#include <QString>
#include <QStringList>

class QDialog;
class QFileDialog;

namespace bas::qt {

class MessageDialog;

class TestResponder {
 public:
  TestResponder();
  // Schedules the next answer for a dialog about to run its modal loop.
  void attach(MessageDialog& dialog);
  // For a file dialog, an answer that is no key or picture is a file name,
  // typed into the name field and confirmed with Return.
  void attach(QFileDialog& dialog);

 private:
  void answer(MessageDialog& dialog);
  void answerFile(QFileDialog& dialog);
  // Answers the keys and pictures all dialogs share; false for other answers.
  bool common(QDialog& dialog, const QString& answer);

  bool active_ = false;
  QStringList script_;
};

// One line describing a dialog as a user sees it:
// dialog "Caption" icon=question buttons=[&Yes] [&No] default=Yes: text
QString describeDialog(const MessageDialog& dialog);

// Under the responder, says which sizes the application icon has:
// icon 16x16 32x32
void describeApplicationIcon(const QIcon& icon);

}  // namespace bas::qt
