// Forms: top-level windows that draw their own frame and title bar.
//
// A form's window is frameless as far as the window manager knows; the form
// paints the frame, caption and title-bar buttons itself from the fixed
// metrics of frameMetrics() (platform/window.h). So Width/Height and
// ClientWidth/ClientHeight relate the same way under any window manager, under
// a bare X server and off screen, and a screenshot shows the caption.
//
// The window (FormFrame) holds the client area (FormClient), a child widget
// at the client rectangle: it paints the background colour and reports the
// mouse and keys in client coordinates. Controls go on the client area.
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "platform/colors.h"
#include "platform/qt/canvas.h"
#include "platform/qt/fonts.h"
#include "platform/qt/keys.h"
#include "platform/qt/widget_set.h"

namespace bas::qt {
namespace {

// Takes the engine's unsigned colour number; system() looks up the colour of a system colour
// index.
QColor drawn(uint32_t colorNumber) { return QColor::fromRgb(color::toRgb(colorNumber)); }
QColor system(int index) { return drawn(color::systemColor(index)); }

// Close actions handed back by the Close event.
enum CloseAction { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };
constexpr int kModalCancel = 2;  // the modal result of closing a modal form

// Title-bar buttons, right to left.
enum class TitleButton { None, Close, Maximize, Minimize, Help };

class Form;

// The area the form hands out as its widget, so controls parented to a form sit here, in client
// coordinates.
class FormClient final : public QWidget {
 public:
  FormClient(Form& form, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like any other

 private:
  void mouse(WindowEvent ev, QMouseEvent* e);
  Form& form_;
  bool doubleClicked_ = false;  // the press being released ended a double click
};

// The top-level window: it paints the frame and caption, turns drags into moves and resizes, and
// sends title-button presses and close requests to Form.
class FormFrame final : public QWidget {
 public:
  explicit FormFrame(Form& form);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  Form& form_;
  // A drag on the caption moves the window, one on the frame of a sizeable
  // window resizes it: the edges taken (bits 1 left, 2 top, 4 right, 8
  // bottom; 0 moves) and where it started.
  bool dragging_ = false;
  int edges_ = 0;
  QPoint dragStart_;
  QRect startBounds_;
  // The title button held down, drawn pressed until the release.
  TitleButton pressed_ = TitleButton::None;
};

// Keeps each property in a field of its own; bounds_, the outer rectangle, is what layout() places
// the frame and the client area from.
class Form final : public Wrapper {
 public:
  // The client area is created as a child of the frame, so deleting frame_ in the destructor
  // deletes it too.
  Form(WidgetSet& set, ObjectId id) : Wrapper(set, id), frame_(new FormFrame(*this)) {
    client_ = new FormClient(*this, frame_);
    bounds_ = QRect(form_default::kLeft, form_default::kTop, form_default::kWidth, form_default::kHeight);
    // Font and geometry are applied at once, so the form is sized before any property arrives; it
    // stays hidden until Visible or Show.
    applyFont();
    layout();
  }
  ~Form() override {
    // Ends a ShowModal wait still running on this form before the windows go away.
    if (modalLoop_) modalLoop_->quit();
    delete frame_;
  }

  QWidget* widget() override { return client_; }
  void set(Prop p, const WidgetValue& v) override;
  WidgetValue get(Prop p) override;
  WidgetValue call(Method m, const WidgetValue* args, int count) override;
  // Drawing done while the paint handler runs shows in this same paint.
  void showCanvas(const PixelImage* pixels) override {
    // While the paint handler runs the client area is already painting this frame; queueing an
    // update then would paint again and run the handler again.
    canvas_ = pixels;
    if (!painting_) client_->update();
  }
  const PixelImage* canvas() const { return canvas_; }
  void setWindowShape(const std::vector<ShapeRect>& shape) override {
    QRegion region;
    // The rectangles are joined in window coordinates; an empty list removes the mask, so the
    // whole window shows.
    for (const ShapeRect& r : shape) region += QRect(r.x, r.y, r.width, r.height);
    if (shape.empty())
      frame_->clearMask();
    else
      frame_->setMask(region);
  }
  // Runs the program's paint handler (before the canvas is shown).
  void paintHandler() {
    // Marks the handler's run so that showCanvas during it queues no further paint.
    painting_ = true;
    raise(WindowEvent::Paint);
    painting_ = false;
  }

  // Geometry.
  FrameMetrics metrics() const { return frameMetrics(borderStyle_, titleBar_, hasMenu_); }
  // The outer rectangle in screen coordinates; every other rectangle is derived from it and from
  // the frame metrics.
  QRect bounds() const { return bounds_; }
  // For bounds 300 by 200 with a border of 4, a caption of 18 and no menu, this gives QRect(4, 22,
  // 292, 174).
  QRect clientRect() const {  // in window coordinates
    FrameMetrics m = metrics();
    return QRect(m.border, m.border + m.caption + m.menu, std::max(0, bounds_.width() - 2 * m.border),
                 std::max(0, bounds_.height() - 2 * m.border - m.caption - m.menu));
  }
  QRect captionRect() const {
    FrameMetrics m = metrics();
    return QRect(m.border, m.border, bounds_.width() - 2 * m.border, m.caption);
  }
  void setBounds(QRect r);
  void movedTo(QPoint p) { bounds_.moveTopLeft(p); }
  // Only these two border styles can be resized by dragging the frame or maximised.
  bool sizeable() const { return borderStyle_ == frame::Sizeable || borderStyle_ == frame::SizeToolWin; }

  // The title bar's buttons where they are drawn.
  std::vector<std::pair<TitleButton, QRect>> titleButtons() const;
  bool buttonEnabled(TitleButton b) const {
    // Bit 2 allows minimising, bit 4 maximising but only on a sizeable form; close and help are
    // always enabled when drawn.
    if (b == TitleButton::Minimize) return borderIcons_ & 2;
    if (b == TitleButton::Maximize) return (borderIcons_ & 4) && sizeable();
    return true;
  }
  void pressTitleButton(TitleButton b);

  // Look.
  QString caption() const { return caption_; }
  uint32_t color() const { return color_; }
  // Follows the window's activation; changeEvent repaints the frame when it changes, so the
  // caption colours follow.
  bool active() const { return frame_->isActiveWindow(); }

  // Closing as the user or the program asks: the Close event decides.
  void closeRequest();
  void setWindowState(int state);
  void windowStateChanged();

  // Events of the client area.
  bool send(WindowEvent ev, std::initializer_list<int32_t> values) {
    // The values fill the event's arguments in the order given.
    EventArgs args;
    for (int32_t v : values) args.values[args.count++] = v;
    return raise(ev, args);
  }

 private:
  void layout();
  void applyFont();
  void showForm();
  void hideForm();
  WidgetValue showModal();
  int askClose(int proposed);
  void endModalWait() {
    // Quitting hands control back to showModal's loop, which then checks the result and the
    // visibility.
    if (modalLoop_) modalLoop_->quit();
  }

  FormFrame* frame_;
  FormClient* client_;
  QRect bounds_;
  // Saved on maximising and restored when the form leaves that state.
  QRect normalBounds_;  // while maximised
  QString caption_;
  uint32_t color_ = form_default::kColor;
  int borderStyle_ = form_default::kBorderStyle;
  int borderIcons_ = form_default::kBorderIcons;
  bool titleBar_ = true;
  bool hasMenu_ = false;
  int formStyle_ = 0;
  int windowState_ = 0;
  int32_t modalResult_ = 0;
  int32_t keyPreview_ = 0, autoScroll_ = 0, showHint_ = 0, cursor_ = 0;
  int32_t visible_ = 0, enabled_ = 1;  // the bytes as set
  QString hint_;
  ObjectId owner_ = 0;
  // Font.
  QString fontName_ = form_default::kFontName;
  int fontSize_ = form_default::kFontSize;
  uint32_t fontColor_ = form_default::kFontColor;
  int fontStyle_ = 0, fontCharset_ = form_default::kFontCharset, fontPitch_ = 0;
  // The modal wait running, if any.
  QEventLoop* modalLoop_ = nullptr;
  // The engine's picture of the client area (what the program drew), if any.
  const PixelImage* canvas_ = nullptr;
  // True only while paintHandler runs.
  bool painting_ = false;
};

// ---------------------------------------------------------------------------
// The client area.

FormClient::FormClient(Form& form, QWidget* parent) : QWidget(parent), form_(form) {
  // Tracking gives MouseMove without a button held; StrongFocus lets a click take the keyboard;
  // the opaque flag is there because paintEvent covers the whole area itself.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The paint handler draws into the form's canvas; then the canvas is shown,
// and the colour wherever the canvas does not reach.
void FormClient::paintEvent(QPaintEvent*) {
  // The handler runs first, so what it draws into the canvas shows in this paint; the colour fills
  // the area and the canvas goes on top at 0,0, so a canvas smaller than the area leaves the
  // colour showing at its right and bottom.
  form_.paintHandler();
  QPainter p(this);
  p.fillRect(rect(), drawn(form_.color()));
  if (const PixelImage* canvas = form_.canvas(); canvas && !canvas->empty()) p.drawImage(0, 0, imageOver(*canvas));
}

void FormClient::mouse(WindowEvent ev, QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // The same order of arguments as the controls use: button, x, y, shift state.
  form_.send(ev, {mouseButton(e->button()), at.x(), at.y(), shiftState(e->modifiers())});
}

void FormClient::mousePressEvent(QMouseEvent* e) {
  // A press on the bare client area takes the keyboard from any control, so keys go to the form's
  // events.
  setFocus(Qt::MouseFocusReason);
  mouse(WindowEvent::MouseDown, e);
}

void FormClient::mouseReleaseEvent(QMouseEvent* e) {
  // A click is a left press and release over the client area; the Click
  // event comes before MouseUp.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && !doubleClicked_)
    form_.raise(WindowEvent::Click);
  // Cleared before MouseUp, so the next single press and release clicks again.
  doubleClicked_ = false;
  mouse(WindowEvent::MouseUp, e);
}

void FormClient::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click: DblClick, then MouseDown; its
  // release is no click.
  if (e->button() == Qt::LeftButton) {
    doubleClicked_ = true;
    form_.raise(WindowEvent::DblClick);
  }
  mouse(WindowEvent::MouseDown, e);
}

void FormClient::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  form_.send(WindowEvent::MouseMove, {at.x(), at.y(), shiftState(e->modifiers())});
}

void FormClient::keyPressEvent(QKeyEvent* e) {
  // Return and Escape press the form's default and cancel buttons.
  if (pressDialogButton(this, e->key())) return;
  // A key that pressed a button has already stopped above; any other gives KeyDown and, when
  // keyCharacter finds a character, KeyPress.
  form_.send(WindowEvent::KeyDown, {virtualKey(e->key(), e->modifiers()), shiftState(e->modifiers())});
  int c = keyCharacter(e->key(), e->modifiers(), e->text());
  if (c >= 0) form_.send(WindowEvent::KeyPress, {c});
}

void FormClient::keyReleaseEvent(QKeyEvent* e) {
  // Auto-repeat releases are ignored, so a held key ends with one KeyUp while each repeated press
  // still raises KeyDown.
  if (e->isAutoRepeat()) return;
  form_.send(WindowEvent::KeyUp, {virtualKey(e->key(), e->modifiers()), shiftState(e->modifiers())});
}

// ---------------------------------------------------------------------------
// The window: frame, caption, title-bar buttons.

FormFrame::FormFrame(Form& form) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(form) {
  // Without tracking, moves arrive only while a button is held, which is all that a drag needs.
  setMouseTracking(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Two nested rings; the top and left lines stop one pixel short, so the bottom-right colour owns
// those corners, and pressed swaps the colours so the face looks sunk.
void drawRaisedEdge(QPainter& p, QRect r, bool pressed) {
  // The classic two-line 3-D edge: light outside top-left, dark outside
  // bottom-right (swapped when pressed).
  QColor outerLight = system(pressed ? color::DkShadow3D : color::Light3D);
  QColor outerDark = system(pressed ? color::Light3D : color::DkShadow3D);
  QColor innerLight = system(pressed ? color::BtnShadow : color::BtnHighlight);
  QColor innerDark = system(pressed ? color::BtnHighlight : color::BtnShadow);
  auto box = [&p](QRect b, QColor tl, QColor br) {
    p.setPen(tl);
    p.drawLine(b.topLeft(), b.topRight() - QPoint(1, 0));
    p.drawLine(b.topLeft(), b.bottomLeft() - QPoint(0, 1));
    p.setPen(br);
    p.drawLine(b.bottomLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomRight());
  };
  box(r, outerLight, outerDark);
  box(r.adjusted(1, 1, -1, -1), innerLight, innerDark);
}

void drawGlyph(QPainter& p, TitleButton b, QRect r, bool enabled) {
  p.setPen(QPen(system(enabled ? color::BtnText : color::BtnShadow), 1));
  const QPoint c = r.center();
  // The glyph's half-size: a 14-pixel-high button gives 5, and it is never below 2.
  const int s = std::max(2, r.height() / 2 - 2);
  switch (b) {
    case TitleButton::Close:
      for (int d = 0; d < 2; ++d) {
        p.drawLine(c.x() - s + d, c.y() - s + 1, c.x() + s - 1 + d, c.y() + s);
        p.drawLine(c.x() - s + d, c.y() + s, c.x() + s - 1 + d, c.y() - s + 1);
      }
      break;
    case TitleButton::Maximize:
      p.drawRect(c.x() - s, c.y() - s, 2 * s, 2 * s - 1);
      p.drawLine(c.x() - s, c.y() - s + 1, c.x() + s, c.y() - s + 1);
      break;
    case TitleButton::Minimize:
      p.drawLine(c.x() - s, c.y() + s - 1, c.x() + s - 2, c.y() + s - 1);
      p.drawLine(c.x() - s, c.y() + s, c.x() + s - 2, c.y() + s);
      break;
    case TitleButton::Help: p.drawText(r, Qt::AlignCenter, "?"); break;
    case TitleButton::None: break;
  }
}

void FormFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const FrameMetrics m = form_.metrics();
  const QRect all = rect();
  if (m.border > 0) {
    p.fillRect(all, system(10));  // the active border
    drawRaisedEdge(p, all, false);
  }
  if (m.menu > 0) {
    QRect bar(m.border, m.border + m.caption, all.width() - 2 * m.border, m.menu);
    p.fillRect(bar, system(4));
  }
  // A frame without a caption has no title bar, text or buttons.
  if (m.caption <= 0) return;
  const QRect cap = form_.captionRect();
  const bool active = form_.active();
  // A horizontal gradient across the caption, with both colours following whether the window is
  // active.
  QLinearGradient g(cap.topLeft(), cap.topRight());
  g.setColorAt(0, system(active ? color::ActiveCaption : color::InactiveCaption));
  g.setColorAt(1, system(active ? color::GradientActiveCaption : color::GradientInactiveCaption));
  p.fillRect(cap, g);
  auto buttons = form_.titleButtons();
  // The text stops 2 pixels left of the leftmost button and is elided at its right end when it
  // does not fit.
  int textRight = cap.right() - 2;
  for (auto& [b, r] : buttons) {
    p.fillRect(r, system(color::BtnFace));
    drawRaisedEdge(p, r, pressed_ == b);
    drawGlyph(p, b, r.translated(pressed_ == b ? 1 : 0, pressed_ == b ? 1 : 0), form_.buttonEnabled(b));
    textRight = std::min(textRight, r.left() - 2);
  }
  QFont f = font();
  f.setBold(true);
  // The caption font is bold, 8 pixels smaller than the caption height, and at least 8 pixels.
  f.setPixelSize(std::max(8, m.caption - 8));
  p.setFont(f);
  p.setPen(system(active ? color::CaptionText : color::InactiveCaptionText));
  QRect text(cap.left() + 4, cap.top(), std::max(0, textRight - cap.left() - 4), cap.height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             p.fontMetrics().elidedText(form_.caption(), Qt::ElideRight, text.width()));
}

void FormFrame::mousePressEvent(QMouseEvent* e) {
  // Only the left button drags or presses title buttons.
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  for (auto& [b, r] : form_.titleButtons())
    if (r.contains(at)) {
      // A press on a disabled button is swallowed: it neither marks the button nor starts a drag.
      if (form_.buttonEnabled(b)) pressed_ = b;
      update();
      return;
    }
  const FrameMetrics m = form_.metrics();
  edges_ = 0;
  // Only the border of a sizeable form resizes; with a border of 4 on a 300 by 200 window, a press
  // at x 2 takes the left edge (1) and one at (298, 198) takes the bottom-right corner (4 | 8 =
  // 12).
  if (form_.sizeable() && m.border > 0) {
    const QRect inner = rect().adjusted(m.border, m.border, -m.border, -m.border);
    if (at.x() < inner.left()) edges_ |= 1;
    if (at.y() < inner.top()) edges_ |= 2;
    if (at.x() > inner.right()) edges_ |= 4;
    if (at.y() > inner.bottom()) edges_ |= 8;
  }
  // A press outside both the resize edges and the caption, on the menu strip for example, does
  // nothing.
  if (edges_ == 0 && !form_.captionRect().contains(at)) return;
  dragging_ = true;
  // Global coordinates, since the window moves under the mouse during the drag and local positions
  // would shift with it.
  dragStart_ = e->globalPosition().toPoint();
  startBounds_ = form_.bounds();
}

void FormFrame::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint d = e->globalPosition().toPoint() - dragStart_;
  QRect r = startBounds_;
  if (edges_ == 0) r.translate(d);
  // A dragged edge cannot pass the opposite one: dragging the left edge 500 pixels right on a
  // 300-wide window leaves it at the right edge, one pixel wide.
  if (edges_ & 1) r.setLeft(std::min(r.left() + d.x(), r.right()));
  if (edges_ & 2) r.setTop(std::min(r.top() + d.y(), r.bottom()));
  if (edges_ & 4) r.setRight(std::max(r.right() + d.x(), r.left()));
  if (edges_ & 8) r.setBottom(std::max(r.bottom() + d.y(), r.top()));
  // setBounds runs on each move and raises Resize only when the client size changes, so a plain
  // move raises none.
  form_.setBounds(r);
}

void FormFrame::mouseReleaseEvent(QMouseEvent* e) {
  // Any release ends a drag.
  dragging_ = false;
  if (pressed_ == TitleButton::None) return;
  TitleButton b = pressed_;
  pressed_ = TitleButton::None;
  update();
  // The action happens only if the release is over the same button that was pressed; moving off it
  // first cancels.
  for (auto& [button, r] : form_.titleButtons())
    if (button == b && r.contains(e->position().toPoint())) form_.pressTitleButton(b);
}

void FormFrame::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click on the caption toggles maximising, as the maximise button does, when that
  // button is enabled.
  if (form_.captionRect().contains(e->position().toPoint()) && form_.buttonEnabled(TitleButton::Maximize))
    form_.pressTitleButton(TitleButton::Maximize);
}

void FormFrame::closeEvent(QCloseEvent* e) {
  // The window manager's close box or keys: the form decides, and hides
  // itself if it closes.
  e->ignore();
  // The ignored event leaves the window open; closeRequest and the program's Close event decide
  // whether it hides.
  form_.closeRequest();
}

void FormFrame::moveEvent(QMoveEvent*) {
  // Moves reported while the window is hidden leave bounds_ as the program set it.
  if (isVisible()) form_.movedTo(pos());
}

void FormFrame::changeEvent(QEvent* e) {
  // Lets Form notice a window restored by the window manager; activation changes repaint the
  // caption colours.
  if (e->type() == QEvent::WindowStateChange) form_.windowStateChanged();
  if (e->type() == QEvent::ActivationChange) update();
  QWidget::changeEvent(e);
}

// ---------------------------------------------------------------------------
// The form.

void Form::layout() {
  // The frame is at least 1 by 1, and its geometry is set only when it differs; the client area is
  // placed every time.
  const QRect outer(bounds_.topLeft(), QSize(std::max(1, bounds_.width()), std::max(1, bounds_.height())));
  if (frame_->geometry() != outer) frame_->setGeometry(outer);
  client_->setGeometry(clientRect());
  frame_->update();
}

void Form::setBounds(QRect r) {
  const QSize before = clientRect().size();
  bounds_ = r;
  layout();
  // Resize only when the client size changes: setting Width raises it, setting Left does not.
  if (clientRect().size() != before) raise(WindowEvent::Resize);
}

std::vector<std::pair<TitleButton, QRect>> Form::titleButtons() const {
  std::vector<std::pair<TitleButton, QRect>> out;
  const FrameMetrics m = metrics();
  // Bit 1 of BorderIcons is the system menu; without it, or without a caption, no buttons are
  // drawn.
  if (m.caption <= 0 || !(borderIcons_ & 1)) return out;  // no system menu, no buttons
  const QRect cap = captionRect();
  // Buttons are caption - 4 high and 2 wider than high (14 by 16 for a caption of 18); close sits
  // at the right, maximise 2 pixels left of it, and minimise right against maximise.
  const int h = m.caption - 4, w = h + 2;
  int x = cap.right() - 1 - w;
  const int y = cap.top() + 2;
  out.push_back({TitleButton::Close, QRect(x + 1, y, w, h)});
  const bool tool = borderStyle_ == frame::ToolWindow || borderStyle_ == frame::SizeToolWin;
  // The minimise and maximise pair is drawn when either bit 2 or bit 4 is set, the disabled one
  // greyed; help is drawn only without the pair and with bit 8.
  const bool minMax = !tool && borderStyle_ != frame::Dialog && (borderIcons_ & 6);
  if (minMax) {
    x -= 2 + w;
    out.push_back({TitleButton::Maximize, QRect(x + 1, y, w, h)});
    x -= w;
    out.push_back({TitleButton::Minimize, QRect(x + 1, y, w, h)});
  } else if (!tool && (borderIcons_ & 8)) {
    x -= 2 + w;
    out.push_back({TitleButton::Help, QRect(x + 1, y, w, h)});
  }
  return out;
}

void Form::pressTitleButton(TitleButton b) {
  switch (b) {
    case TitleButton::Close: closeRequest(); break;
    // States are 0 normal, 1 minimised and 2 maximised; the maximise button toggles between 2 and
    // 0.
    case TitleButton::Minimize: setWindowState(1); break;
    case TitleButton::Maximize: setWindowState(windowState_ == 2 ? 0 : 2); break;
    default: break;
  }
}

void Form::applyFont() { client_->setFont(programFont(fontName_, fontSize_, fontStyle_, fontPitch_)); }

void Form::showForm() {
  // A form already shown is only brought forward: no second Show event.
  if (frame_->isVisible()) {
    frame_->raise();
    return;
  }
  // Show comes before layout and show, so values the handler sets take effect on the first
  // appearance.
  raise(WindowEvent::Show);  // just before it appears
  layout();
  frame_->show();
  // Minimising waits until the window is shown, since the window manager can only minimise a shown
  // window.
  if (windowState_ == 1) frame_->setWindowState(Qt::WindowMinimized);
  frame_->raise();
  frame_->activateWindow();
  // The client area takes the focus, so keys reach the form's events.
  client_->setFocus(Qt::ActiveWindowFocusReason);
}

void Form::hideForm() {
  frame_->hide();
  // Hiding also ends a modal wait; showModal then finds the form hidden and takes the cancel
  // result.
  endModalWait();
}

void Form::setWindowState(int state) {
  // Values outside 0 to 2, and the current state, are ignored.
  if (state < 0 || state > 2 || state == windowState_) return;
  if (windowState_ == 2) {
    // The state changes before setBounds, so a Resize handler already reads the state being
    // entered.
    windowState_ = 0;
    setBounds(normalBounds_);
  }
  if (state == 2) {
    normalBounds_ = bounds_;
    QScreen* s = QGuiApplication::primaryScreen();
    windowState_ = 2;
    // Maximising fills the screen's available area; without a primary screen the state reads 2
    // with the bounds unchanged.
    if (s) setBounds(s->availableGeometry());
  }
  windowState_ = state;
  // Only minimising goes to the window manager, since maximising is done with the bounds; a hidden
  // form gets its minimised state when shown.
  if (frame_->isVisible()) frame_->setWindowState(state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
}

// Only leaving the minimised state is detected here.
void Form::windowStateChanged() {
  // A minimised window restored by the window manager.
  if (windowState_ == 1 && !(frame_->windowState() & Qt::WindowMinimized) && frame_->isVisible()) windowState_ = 0;
}

int Form::askClose(int proposed) {
  EventArgs args;
  // The proposed action travels in the first argument, the handler may overwrite it, and the value
  // is read back as the answer.
  args.values[0] = proposed;
  args.count = 1;
  raise(WindowEvent::Close, args);
  return args.values[0];
}

void Form::closeRequest() {
  // The Close event is not asked here for a modal form; the modal wait asks it once the result or
  // visibility has changed.
  if (modalLoop_) {
    // A modal form closes through its modal result; the wait asks the Close
    // event once it has returned.
    if (modalResult_ == 0) modalResult_ = kModalCancel;
    // A result the program already set is kept; only 0 becomes the cancel result.
    endModalWait();
    return;
  }
  // Any answer other than caNone or caMinimize hides the form.
  switch (askClose(caHide)) {
    case caNone: break;
    case caMinimize: setWindowState(1); break;
    default: hideForm(); break;  // caHide; caFree keeps the object, hidden
  }
}

WidgetValue Form::showModal() {
  // A second ShowModal on a form already waiting returns 0 at once.
  if (modalLoop_) return WidgetValue::num(0);  // already waiting
  modalResult_ = 0;
  frame_->setWindowModality(Qt::ApplicationModal);
  showForm();
  // Without waiting, events are processed once and the form is hidden again, returning whatever
  // result was set meanwhile.
  if (owner().waitless()) {
    QApplication::processEvents();
    frame_->hide();
    frame_->setWindowModality(Qt::NonModal);
    return WidgetValue::num(modalResult_);
  }
  QEventLoop loop;
  bool abandoned = false;
  modalLoop_ = &loop;
  // Abandoned from outside through ModalWaits: the loop quits and ShowModal returns 0.
  ModalWaits::instance().push([&] {
    abandoned = true;
    loop.quit();
  });
  // Waits until a result is set or the form is hidden; hidden with no result gives the cancel
  // result without asking Close; otherwise Close is asked with caHide, and caNone clears the
  // result and waits again, so ModalResult 1 with a caNone answer leaves the form open.
  for (;;) {
    // No wait when a result is already set or the form already hidden, for instance by its Show
    // handler.
    if (modalResult_ == 0 && frame_->isVisible()) loop.exec();
    if (abandoned) break;
    if (!frame_->isVisible()) {
      if (modalResult_ == 0) modalResult_ = kModalCancel;
      break;
    }
    if (askClose(caHide) != caNone) break;
    modalResult_ = 0;  // the Close event kept it open
  }
  ModalWaits::instance().pop();
  modalLoop_ = nullptr;
  // However the wait ends, the form is hidden and made non-modal again.
  frame_->hide();
  frame_->setWindowModality(Qt::NonModal);
  return WidgetValue::num(abandoned ? 0 : modalResult_);
}

void Form::set(Prop p, const WidgetValue& v) {
  const int32_t n = v.int32();
  QRect r = bounds_;
  // Taken before the switch so ClientWidth and ClientHeight add the frame of the current style:
  // with a border of 4, ClientWidth 292 gives Width 300.
  const FrameMetrics m = metrics();
  switch (p) {
    case Prop::Left: r.moveLeft(n); setBounds(r); break;
    case Prop::Top: r.moveTop(n); setBounds(r); break;
    case Prop::Width: r.setWidth(n); setBounds(r); break;
    case Prop::Height: r.setHeight(n); setBounds(r); break;
    case Prop::ClientWidth: r.setWidth(n + 2 * m.border); setBounds(r); break;
    case Prop::ClientHeight: r.setHeight(n + 2 * m.border + m.caption + m.menu); setBounds(r); break;
    case Prop::Caption:
      caption_ = fromProgramText(v.text);
      frame_->setWindowTitle(caption_);
      frame_->update();
      break;
    case Prop::Color: color_ = static_cast<uint32_t>(n); client_->update(); break;
    case Prop::Visible:
      // Narrowed to a signed byte; any non-zero byte shows the form, and the byte is what get
      // returns while it is shown.
      visible_ = static_cast<int8_t>(n);
      if (visible_) showForm(); else hideForm();
      break;
    // Disabling the frame disables all of its children, controls included.
    case Prop::Enabled: enabled_ = static_cast<int8_t>(n); frame_->setEnabled(enabled_ != 0); break;
    case Prop::Hint: hint_ = fromProgramText(v.text); client_->setToolTip(showHint_ ? hint_ : QString()); break;
    case Prop::ShowHint: showHint_ = static_cast<int8_t>(n); client_->setToolTip(showHint_ ? hint_ : QString()); break;
    case Prop::Cursor:
      cursor_ = static_cast<int16_t>(n);
      if (cursor_ == 0) client_->unsetCursor(); else client_->setCursor(cursorShape(cursor_));
      break;
    case Prop::AutoScroll: autoScroll_ = static_cast<int8_t>(n); break;
    case Prop::KeyPreview: keyPreview_ = static_cast<int8_t>(n); break;
    case Prop::BorderStyle:
      // The outer size stays; the client area gives or takes the frame.
      if (n >= frame::None && n <= frame::SizeToolWin) {
        // Values outside the known styles are ignored; the outer size stays, so the client size
        // changes and Resize is raised.
        const QSize before = clientRect().size();
        borderStyle_ = n;
        layout();
        if (clientRect().size() != before) raise(WindowEvent::Resize);
      }
      break;
    // Only the low four bits are kept, and the title buttons are redrawn.
    case Prop::BorderIcons: borderIcons_ = n & 15; frame_->update(); break;
    case Prop::TitleBar: {
      // Hiding the title bar takes its height off the window and leaves the
      // client area as it is; showing it gives it back. Windows without a
      // border and tool windows keep their title bar as it is.
      const bool show = n != 0;
      // Nothing changes when the value is the same, when there is no border, or for tool windows.
      if (show == titleBar_ || borderStyle_ == frame::None || borderStyle_ == frame::ToolWindow ||
          borderStyle_ == frame::SizeToolWin)
        break;
      // The caption height as if the title bar were shown, added or taken off so that the client
      // size stays the same and no Resize is raised.
      const int caption = frameMetrics(borderStyle_, true, hasMenu_).caption;
      titleBar_ = show;
      r.setHeight(r.height() + (show ? caption : -caption));
      bounds_ = r;
      layout();
      break;
    }
    case Prop::HasMenu: {
      const QSize before = clientRect().size();
      hasMenu_ = n != 0;
      layout();
      if (clientRect().size() != before) raise(WindowEvent::Resize);
      break;
    }
    case Prop::FormStyle:
      formStyle_ = n;
      {
        const bool wasVisible = frame_->isVisible();
        // Changing a window flag hides a visible window in Qt, so it is shown again; FormStyle 3
        // keeps the window above others.
        frame_->setWindowFlag(Qt::WindowStaysOnTopHint, n == 3);
        if (wasVisible) frame_->show();
      }
      break;
    case Prop::WindowState: setWindowState(n); break;
    case Prop::ModalResult:
      modalResult_ = n;
      // A non-zero result ends a running modal wait; 0 lets it go on.
      if (n != 0) endModalWait();
      break;
    case Prop::Owner: {
      owner_ = v.object;
      Wrapper* o = owner_ ? owner().find(owner_) : nullptr;
      // winId creates the native windows so that windowHandle exists for the transient parent; an
      // owner missing, without a widget or in this same window clears the parent.
      frame_->winId();
      QWindow* parent = nullptr;
      if (o && o->widget() && o->widget()->window() != frame_) {
        o->widget()->window()->winId();
        parent = o->widget()->window()->windowHandle();
      }
      if (frame_->windowHandle()) frame_->windowHandle()->setTransientParent(parent);
      break;
    }
    case Prop::FontName: fontName_ = fromProgramText(v.text); applyFont(); break;
    case Prop::FontSize: fontSize_ = n; applyFont(); break;
    case Prop::FontColor: fontColor_ = static_cast<uint32_t>(n); client_->update(); break;
    case Prop::FontStyle: fontStyle_ = n & 15; applyFont(); break;
    // The charset is only stored and read back; fonts ignore it.
    case Prop::FontCharset: fontCharset_ = n & 255; break;
    case Prop::FontPitch: fontPitch_ = n; applyFont(); break;
    default: break;  // the values of controls
  }
}

WidgetValue Form::get(Prop p) {
  // Computed once for both ClientWidth and ClientHeight.
  const QRect c = clientRect();
  switch (p) {
    case Prop::Left: return WidgetValue::num(bounds_.left());
    case Prop::Top: return WidgetValue::num(bounds_.top());
    case Prop::Width: return WidgetValue::num(bounds_.width());
    case Prop::Height: return WidgetValue::num(bounds_.height());
    case Prop::ClientWidth: return WidgetValue::num(c.width());
    case Prop::ClientHeight: return WidgetValue::num(c.height());
    case Prop::Caption: return WidgetValue::str(toProgramText(caption_));
    case Prop::Color: return WidgetValue::num(static_cast<int32_t>(color_));
    case Prop::Visible:
      // The byte the program set while it is shown; a form the user closed reads 0.
      return WidgetValue::num(frame_->isVisible() ? (visible_ ? visible_ : 1) : 0);
    case Prop::Enabled: return WidgetValue::num(enabled_);
    case Prop::Hint: return WidgetValue::str(toProgramText(hint_));
    case Prop::ShowHint: return WidgetValue::num(showHint_);
    case Prop::Cursor: return WidgetValue::num(cursor_);
    case Prop::AutoScroll: return WidgetValue::num(autoScroll_);
    case Prop::KeyPreview: return WidgetValue::num(keyPreview_);
    case Prop::BorderStyle: return WidgetValue::num(borderStyle_);
    case Prop::BorderIcons: return WidgetValue::num(borderIcons_);
    case Prop::TitleBar: return WidgetValue::num(titleBar_ ? 1 : 0);
    case Prop::HasMenu: return WidgetValue::num(hasMenu_ ? 1 : 0);
    case Prop::FormStyle: return WidgetValue::num(formStyle_);
    case Prop::WindowState: return WidgetValue::num(windowState_);
    case Prop::ModalResult: return WidgetValue::num(modalResult_);
    case Prop::Owner: return WidgetValue::obj(owner_);
    case Prop::FontName: return WidgetValue::str(toProgramText(fontName_));
    case Prop::FontSize: return WidgetValue::num(fontSize_);
    case Prop::FontColor: return WidgetValue::num(static_cast<int32_t>(fontColor_));
    case Prop::FontStyle: return WidgetValue::num(fontStyle_);
    case Prop::FontCharset: return WidgetValue::num(fontCharset_);
    case Prop::FontPitch: return WidgetValue::num(fontPitch_);
    default: break;
  }
  return WidgetValue();
}

WidgetValue Form::call(Method m, const WidgetValue*, int) {
  switch (m) {
    // Show makes Visible read non-zero: a 0 byte becomes 1, any other byte is kept.
    case Method::Show: visible_ = visible_ ? visible_ : 1; showForm(); break;
    case Method::Hide: hideForm(); break;
    case Method::ShowModal: return showModal();
    case Method::Close: closeRequest(); break;
    case Method::Repaint:
      // Both paint at once; the client's repaint also runs the program's paint handler.
      frame_->repaint();
      client_->repaint();
      break;
    case Method::Center: {
      QScreen* s = QGuiApplication::primaryScreen();
      if (!s) break;
      // Centred on the whole screen, not the available area, with the size unchanged: a 400 by 300
      // form on 1920 by 1080 goes to (760, 390).
      const QRect screen = s->geometry();
      QRect r = bounds_;
      r.moveTopLeft(QPoint(screen.left() + (screen.width() - r.width()) / 2,
                           screen.top() + (screen.height() - r.height()) / 2));
      setBounds(r);
      break;
    }
    case Method::BringToFront: frame_->raise(); frame_->activateWindow(); break;
  }
  return WidgetValue();
}

}  // namespace

// Each form gets its own frame and client area, created hidden.
std::unique_ptr<Wrapper> makeForm(WidgetSet& set, ObjectId id) { return std::make_unique<Form>(set, id); }

}  // namespace bas::qt
