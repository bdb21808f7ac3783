/*
 * Answers the GUI tests' message and file dialogs from the script in BASRT_TEST_PRESS and logs
 * each dialog on standard error. attach logs a dialog and queues answer or answerFile on a
 * zero-delay timer owned by the dialog, so the answer runs once the dialog's modal loop is
 * spinning. Each answer takes the next entry of the shared script_: common handles keys, closing
 * and pictures, and anything else clicks the button with that text or types a file name. While the
 * dialog stays visible, the next entry is queued on it again, and QPointer guards drop queued
 * calls for deleted dialogs.
 */
#include "platform/qt/test_responder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/message_dialog.h"

namespace bas::qt {
namespace {

QString plainText(QString text) { return text.remove('&'); }

// Press then release at the button's centre, sent synchronously, so the button sees a whole click
// inside its rectangle, as it would from a real mouse.
void click(QPushButton* b) {
  const QPointF at = QRectF(b->rect()).center();
  const QPointF global = b->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(b, &press);
  QApplication::sendEvent(b, &release);
}

// Keys go to the focused widget, as a keyboard's would, so Return reaches a focused button or line
// edit; the dialog itself takes them when nothing has focus.
void typeKey(QWidget& dialog, int key) {
  QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// The dialog as drawn, under a plain title bar with its caption (there is
// no window manager to draw one where the pictures are taken).
QPixmap snapshot(QWidget& dialog) {
  // grab paints the client area only; the bar is one text line plus 10 px, e.g. 26 px for a 16 px
  // font.
  const QPixmap body = dialog.grab();
  const QFontMetrics metrics(dialog.font());
  const int bar = metrics.height() + 10;
  QPixmap picture(body.width(), body.height() + bar);
  picture.fill(dialog.palette().color(QPalette::Window));
  QPainter p(&picture);
  p.fillRect(0, 0, body.width(), bar, dialog.palette().color(QPalette::Highlight));
  p.setPen(dialog.palette().color(QPalette::HighlightedText));
  p.setFont(dialog.font());
  // An 8 px margin on each side of the caption.
  p.drawText(QRect(8, 0, body.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, dialog.windowTitle());
  p.drawPixmap(0, bar, body);
  p.setPen(dialog.palette().color(QPalette::Mid));
  p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  return picture;
}

}  // namespace

// Button names and the default are shown without mnemonics, e.g. dialog "Save" icon=question
// buttons=Yes,No default=Yes: Save changes?
QString describeDialog(const MessageDialog& dialog) {
  const DialogRequest& s = dialog.request();
  QStringList names;
  for (const ButtonChoice& b : s.buttons) names << plainText(b.text);
  QString line = QString("dialog \"%1\" icon=%2 buttons=%3 default=%4: %5")
                     .arg(s.caption, s.hasIcon ? s.iconName : QString("none"), names.join(','),
                          s.defaultButton >= 0 ? names[s.defaultButton] : QString("none"), s.text);
  return line;
}

void describeApplicationIcon(const QIcon& icon) {
  if (!std::getenv("BASRT_TEST_PRESS")) return;
  QString line = "icon";
  for (const QSize& size : icon.availableSizes()) line += QString(" %1x%2").arg(size.width()).arg(size.height());
  std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

bool TestResponder::common(QDialog& dialog, const QString& next) {
  if (next == "<Escape>") typeKey(dialog, Qt::Key_Escape);
  else if (next == "<Return>") typeKey(dialog, Qt::Key_Return);
  else if (next == "<Close>") dialog.close();
  else if (next.startsWith("<Snap:") && next.endsWith(">")) {
    // "<Snap:" has six characters, so mid(6, size - 7) also drops the closing '>': "<Snap:a.png>"
    // gives "a.png".
    if (!snapshot(dialog).save(next.mid(6, next.size() - 7)))
      std::fprintf(stderr, "responder: cannot save %s\n", next.toUtf8().constData());
  } else {
    return false;
  }
  return true;
}

TestResponder::TestResponder() {
  const char* script = std::getenv("BASRT_TEST_PRESS");
  if (!script) return;
  active_ = true;
  // SkipEmptyParts drops empty entries ("Yes,,No" is two answers); a variable that is set but
  // empty still activates the responder with no answers, so each dialog is closed at once.
  script_ = QString::fromUtf8(script).split(',', Qt::SkipEmptyParts);
}

void TestResponder::attach(MessageDialog& dialog) {
  if (!active_) return;
  std::fprintf(stderr, "%s\n", describeDialog(dialog).toUtf8().constData());
  // Flushed so the line comes out before anything the dialog's modal loop causes.
  std::fflush(stderr);
  QPointer<MessageDialog> guard(&dialog);
  QTimer::singleShot(0, &dialog, [this, guard] {
    if (guard) answer(*guard);
  });
}

void TestResponder::answer(MessageDialog& dialog) {
  if (!dialog.isVisible()) {  // not on screen yet: look again shortly
    QPointer<MessageDialog> guard(&dialog);
    QTimer::singleShot(10, &dialog, [this, guard] {
      if (guard) answer(*guard);
    });
    return;
  }
  if (script_.isEmpty()) {  // no answer left: close it, by force if it refuses
    // close() goes through closeEvent, which may keep the dialog open; done(0) ends the modal loop
    // regardless.
    dialog.close();
    if (dialog.isVisible()) dialog.done(0);
    return;
  }
  // Trimmed, so "Yes, No" matches the button "No".
  const QString next = script_.takeFirst().trimmed();
  if (!common(dialog, next)) {
    QPushButton* target = nullptr;
    // With duplicate texts, the last matching button is clicked.
    for (QPushButton* b : dialog.buttons())
      if (plainText(b->text()) == next) target = b;
    if (target) click(target);
    else std::fprintf(stderr, "responder: no button \"%s\"\n", next.toUtf8().constData());
  }
  // Still open (Help, a refused Escape or close, a missing button): go on
  // with the next answer.
  if (dialog.isVisible()) {
    QPointer<MessageDialog> guard(&dialog);
    QTimer::singleShot(0, &dialog, [this, guard] {
      if (guard) answer(*guard);
    });
  }
}

// file dialog "Title" open filter=2 dir=/path
void TestResponder::attach(QFileDialog& dialog) {
  if (!active_) return;
  // indexOf gives -1 when the selected filter is not in the list, so filter=0 means none and the
  // first filter is 1.
  const int filter = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
  std::fprintf(stderr, "file dialog \"%s\" %s filter=%d dir=%s\n", dialog.windowTitle().toUtf8().constData(),
               dialog.acceptMode() == QFileDialog::AcceptSave ? "save" : "open", filter,
               dialog.directory().absolutePath().toUtf8().constData());
  std::fflush(stderr);
  QPointer<QFileDialog> guard(&dialog);
  QTimer::singleShot(0, &dialog, [this, guard] {
    if (guard) answerFile(*guard);
  });
}

void TestResponder::answerFile(QFileDialog& dialog) {
  QPointer<QFileDialog> guard(&dialog);
  auto again = [this, guard](int ms) {
    // The guarded pointer is the timer's context, so a pending timer goes away with the dialog.
    QTimer::singleShot(ms, guard, [this, guard] {
      if (guard) answerFile(*guard);
    });
  };
  if (!dialog.isVisible()) return again(10);
  // No answers left: the dialog is rejected, as a Cancel would.
  if (script_.isEmpty()) return dialog.reject();
  const QString next = script_.takeFirst().trimmed();
  if (!common(dialog, next)) {
    // A name, as a user types it into the name field and confirms it.
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) {
      name->setFocus();
      name->setText(next);
      typeKey(dialog, Qt::Key_Return);
    } else {
      std::fprintf(stderr, "responder: no name field\n");
    }
  }
  if (dialog.isVisible()) again(0);
}

}  // namespace bas::qt
