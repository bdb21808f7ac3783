/*
 * Runs an open or save dialog for a FileDialogRequest and writes the chosen file and filter back
 * into it. nameFilters turns the platform's bar-separated filter into Qt's list, and runFileDialog
 * uses that one list both to preselect the requested filter and to turn the chosen filter back
 * into a 1-based index. While it runs, the dialog is registered with ModalWaits, so it can be
 * rejected from outside, and is handed to the test responder.
 */
#include "platform/qt/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/qt/test_responder.h"
#include "platform/qt/widget_set.h"

namespace bas::qt {

QStringList nameFilters(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // "A|*.a|B" gives only "A (*.a)": the loop stops when no pattern follows a description.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      patterns << (p == "*.*" ? QStringLiteral("*") : p);
    }
    // "All|" has no patterns left after empty parts are skipped, so it becomes "All (*)".
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    out << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return out;
}

bool runFileDialog(FileDialogRequest& r, TestResponder& responder) {
  QFileDialog dialog(nullptr, fromProgramText(r.title));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = nameFilters(fromProgramText(r.filter));
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // filterIndex is 1-based; 0 or an index past the end leaves Qt's first filter.
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dialog.selectNameFilter(filters[r.filterIndex - 1]);
  }
  dialog.setDirectory(QDir(QString::fromStdString(r.initialDir)).absolutePath());
  if (!r.fileName.empty()) dialog.selectFile(QString::fromStdString(r.fileName));
  ModalWaits::instance().push([&dialog] { dialog.reject(); });
  responder.attach(dialog);
  const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  ModalWaits::instance().pop();
  if (!ok) return false;
  r.fileName = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath().toStdString();
  // Matched against the same list; a filter that is not found leaves filterIndex as it was.
  const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) r.filterIndex = static_cast<int>(chosen) + 1;
  return true;
}

}  // namespace bas::qt
