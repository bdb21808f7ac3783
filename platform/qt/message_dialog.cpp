/*
 * Turns a program's message request into a DialogRequest and shows it as a modal Qt dialog that
 * ends with the chosen button's result. Two builders fill the request: messageDialogRequest from a
 * dialog kind and button bits, and messageBoxRequest from one style word holding a button set,
 * icon, help flag and default index. MessageDialog lays out the icon, text and buttons from that
 * request. Escape and the close box are then answered only through the stored escape and close
 * results.
 */
#include "platform/qt/message_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/window.h"

namespace bas::qt {
namespace {

// Buttons of the message dialog in the order they are shown, with the
// program's button bit, text and result.
struct DialogButtonInfo {
  uint32_t bit;
  const char* text;
  int result;
};
// The table's order is the order buttons appear in, whatever order the bits are given in.
constexpr DialogButtonInfo kDialogButtons[] = {
    {kBtnYes, "&Yes", kResultYes},       {kBtnNo, "&No", kResultNo},
    {kBtnOk, "OK", kResultOk},           {kBtnCancel, "Cancel", kResultCancel},
    {kBtnAbort, "&Abort", kResultAbort}, {kBtnRetry, "&Retry", kResultRetry},
    {kBtnIgnore, "&Ignore", kResultIgnore}, {kBtnAll, "&All", kResultAll},
    {kBtnHelp, "&Help", kResultNone},
};

void setIcon(DialogRequest& s, QStyle::StandardPixmap icon, const char* name) {
  s.hasIcon = true;
  s.icon = icon;
  s.iconName = name;
}

int indexOfResult(const DialogRequest& s, int result) {
  for (size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].result == result) return static_cast<int>(i);
  return -1;
}

}  // namespace

DialogRequest messageDialogRequest(const QString& text, int kind, uint32_t buttons, const QString& title) {
  DialogRequest s;
  s.text = text;
  switch (kind) {
    case kDlgWarning: s.caption = "Warning"; setIcon(s, QStyle::SP_MessageBoxWarning, "warning"); break;
    case kDlgError: s.caption = "Error"; setIcon(s, QStyle::SP_MessageBoxCritical, "error"); break;
    case kDlgInformation:
      s.caption = "Information";
      setIcon(s, QStyle::SP_MessageBoxInformation, "information");
      break;
    case kDlgConfirmation:
      s.caption = "Confirm";
      setIcon(s, QStyle::SP_MessageBoxQuestion, "question");
      break;
    default: s.caption = title; break;  // custom: no icon, the application's title
  }
  // Only the nine bits in the table count; with none left the dialog shows OK alone.
  buttons &= 0x1FF;
  if (buttons == 0) buttons = kBtnOk;
  for (const DialogButtonInfo& b : kDialogButtons)
    if (buttons & b.bit) s.buttons.push_back({b.text, b.result});
  // The default is OK, else Yes, else Retry; Escape chooses Cancel, else No,
  // else OK; closing the window gives Cancel's result.
  for (int r : {kResultOk, kResultYes, kResultRetry})
    if ((s.defaultButton = indexOfResult(s, r)) >= 0) break;
  for (int r : {kResultCancel, kResultNo, kResultOk})
    if (indexOfResult(s, r) >= 0) {
      s.escapeResult = r;
      break;
    }
  s.closeResult = kResultCancel;
  return s;
}

DialogRequest simpleMessageRequest(const QString& text, const QString& caption) {
  // The custom kind gives a dialog with no icon, the caption as its title and a single OK button,
  // which Escape also answers.
  DialogRequest s = messageDialogRequest(text, kDlgCustom, kBtnOk, caption);
  return s;
}

DialogRequest messageBoxRequest(const QString& text, const QString& caption, uint32_t style) {
  static const std::vector<ButtonChoice> kSets[] = {
      {{"OK", kResultOk}},
      {{"OK", kResultOk}, {"Cancel", kResultCancel}},
      {{"&Abort", kResultAbort}, {"&Retry", kResultRetry}, {"&Ignore", kResultIgnore}},
      {{"&Yes", kResultYes}, {"&No", kResultNo}, {"Cancel", kResultCancel}},
      {{"&Yes", kResultYes}, {"&No", kResultNo}},
      {{"&Retry", kResultRetry}, {"Cancel", kResultCancel}},
      {{"Cancel", kResultCancel}, {"&Try Again", kResultTryAgain}, {"&Continue", kResultContinue}},
  };
  DialogRequest s;
  s.text = text;
  s.caption = caption;
  uint32_t set = style & mb::ButtonMask;
  // A set number past the table falls back to OK alone.
  s.buttons = kSets[set < std::size(kSets) ? set : 0];
  // Escape and the close box answer Cancel, or OK when it is the only
  // button; other sets must be answered with a button.
  if (indexOfResult(s, kResultCancel) >= 0) s.escapeResult = kResultCancel;
  else if (s.buttons.size() == 1) s.escapeResult = kResultOk;
  s.closeResult = s.escapeResult;
  // Help is added after the escape rule, so it never makes OK "not the only button", and its
  // kResultNone keeps it from closing the dialog.
  if (style & mb::HelpButton) s.buttons.push_back({"Help", kResultNone});
  switch (style & mb::IconMask) {
    case mb::IconError: setIcon(s, QStyle::SP_MessageBoxCritical, "error"); break;
    case mb::IconQuestion: setIcon(s, QStyle::SP_MessageBoxQuestion, "question"); break;
    case mb::IconWarning: setIcon(s, QStyle::SP_MessageBoxWarning, "warning"); break;
    case mb::IconInformation: setIcon(s, QStyle::SP_MessageBoxInformation, "information"); break;
    default: break;
  }
  // The default field is an index into the shown buttons, Help included; for OK/Cancel with index
  // 1, Cancel is the default, and an index of 2 or more falls back to 0.
  size_t def = (style & mb::DefaultMask) >> mb::DefaultShift;
  s.defaultButton = def < s.buttons.size() ? static_cast<int>(def) : 0;
  return s;
}

MessageDialog::MessageDialog(const DialogRequest& request) : request_(request) {
  setWindowTitle(request.caption);
  setModal(true);
  auto* top = new QHBoxLayout;
  top->setSpacing(16);
  if (request.hasIcon) {
    auto* icon = new QLabel;
    int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(request.icon, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
  }
  auto* text = new QLabel(request.text);
  text->setTextFormat(Qt::PlainText);
  text->setObjectName("text");
  // Text over 80 characters wraps at a width of at least 420 pixels instead of making one wide
  // line.
  if (request.text.size() > 80) {
    text->setWordWrap(true);
    text->setMinimumWidth(420);
  }
  top->addWidget(text, 1);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (size_t i = 0; i < request.buttons.size(); ++i) {
    auto* b = new QPushButton(request.buttons[i].text);
    // Without this, whichever button has focus would take Enter, rather than only the request's
    // default.
    b->setAutoDefault(false);
    const int result = request.buttons[i].result;
    // A button whose result is kResultNone gets no handler, so clicking it leaves the dialog open.
    if (result != kResultNone) connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    if (static_cast<int>(i) == request.defaultButton) {
      b->setDefault(true);
      b->setFocus();
    }
    buttons_.push_back(b);
    row->addWidget(b);
  }
  row->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  // The dialog keeps its layout's size hint and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(18, 18, 18, 12);
  layout->setSpacing(18);
  layout->addLayout(top);
  layout->addLayout(row);
}

// Escape reaches here; when no escape result is set, the dialog stays open and waits for a button.
void MessageDialog::reject() {
  if (request_.escapeResult != kResultNone) done(request_.escapeResult);
}

// The keyboard goes to the dialog the program waits for.
void MessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  activateWindow();
}

// Closing from the title bar is refused when the request has no close result; otherwise it ends
// with that result.
void MessageDialog::closeEvent(QCloseEvent* event) {
  if (request_.closeResult == kResultNone) {
    event->ignore();
    return;
  }
  event->accept();
  done(request_.closeResult);
}

}  // namespace bas::qt
