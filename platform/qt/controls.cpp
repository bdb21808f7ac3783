// Controls: labels, bitmap buttons, speed buttons, panels, check boxes and
// radio buttons, each a widget inside its container's widget (a form's
// client area, a panel).
//
// The engine keeps every value and decides what a click means (a check box's
// toggle, a radio button's siblings, a speed button's group, a button's
// modal result); the widgets show the values and report the input, in the
// platform's order: mouse down, click, mouse up; a double click's second
// press gives double click and mouse down, and its release mouse up only.
// Labels and panels are painted here (rotated and embossed text, bevels);
// the buttons and boxes are Qt's, coloured through their palettes.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QWidget>
#include <cmath>
#include <type_traits>

#include "platform/colors.h"
#include "platform/qt/fonts.h"
#include "platform/qt/keys.h"
#include "platform/qt/widget_set.h"

namespace bas::qt {
namespace {

// Converts a property's signed colour number to the engine's unsigned colour number first, so a
// negative value keeps all 32 bits when color::toRgb resolves it.
QColor drawn(int32_t colorNumber) { return QColor::fromRgb(color::toRgb(static_cast<uint32_t>(colorNumber))); }

// The short part of a hint ("short|long") is the tooltip.
QString shortHint(const QString& hint) {
  // For "Save|Writes the file" the bar is at 4 and the tooltip is "Save"; a hint with no bar is
  // used whole, and "|more" gives an empty tooltip.
  const qsizetype bar = hint.indexOf('|');
  return bar < 0 ? hint : hint.left(bar);
}

// Declared ahead because Reporting keeps a Control reference; Reporting's handler bodies come
// after Control's definition, since they call its members.
class Control;

// Reports a widget's input to its control, around what the widget itself
// does with it.
template <class Base>
class Reporting : public Base {
 public:
  // Tracking is on so that moves with no button held still reach mouseMoveEvent and become
  // MouseMove events.
  explicit Reporting(Control& c) : control_(c) { this->setMouseTracking(true); }

 protected:
  // Chosen at compile time: a button's Click comes from its clicked signal, while a plain widget
  // has its Click made in mouseReleaseEvent from the press and release.
  static constexpr bool kButton = std::is_base_of_v<QAbstractButton, Base>;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  Control& control_;
  bool doubleClicked_ = false;  // the press being released ended a double click
};

// Keeps every property as the engine last set it in values_, indexed by Prop, and pushes the ones
// the widget can show onto it; each subclass creates its widget through setWidget in its
// constructor and handles its own properties in changed.
class Control : public Wrapper {
 public:
  Control(WidgetSet& set, ObjectId id) : Wrapper(set, id) {
    // Enabled and Visible start at 1, so a new control is usable and shows once it gets a parent;
    // every other value starts as an empty WidgetValue.
    values_[static_cast<size_t>(Prop::Enabled)] = WidgetValue::num(1);
    values_[static_cast<size_t>(Prop::Visible)] = WidgetValue::num(1);
  }
  // The control owns its widget and deletes it with itself.
  ~Control() override { delete widget_; }

  QWidget* widget() override { return widget_; }
  // The value is stored before anything else, so number() and text() in the switch and in
  // changed() already read the new value; then the common properties are applied, the subclass
  // reacts, and a repaint is queued.
  void set(Prop p, const WidgetValue& v) override {
    values_[static_cast<size_t>(p)] = v;
    const int32_t n = v.int32();
    switch (p) {
      case Prop::Parent: {
        // A zero object id, or one the set cannot find, leaves the widget with no parent;
        // applyVisible then keeps it hidden.
        Wrapper* parent = v.object ? owner().find(v.object) : nullptr;
        widget_->setParent(parent ? parent->widget() : nullptr);
        applyVisible();  // Qt hides a widget it moves
        break;
      }
      case Prop::Left: case Prop::Top: case Prop::Width: case Prop::Height: applyGeometry(); break;
      case Prop::Visible: applyVisible(); break;
      case Prop::Enabled: widget_->setEnabled(static_cast<int8_t>(n) != 0); break;
      case Prop::Hint: case Prop::ShowHint:
        // Hint and ShowHint both rebuild the tooltip from the two stored values, so the program
        // may set them in either order; a ShowHint of 0 clears the tooltip.
        widget_->setToolTip(number(Prop::ShowHint) ? shortHint(fromProgramText(text(Prop::Hint))) : QString());
        break;
      case Prop::Cursor:
        // The number is narrowed to 16 bits; 0 unsets the cursor so the parent's shows, any other
        // value goes through cursorShape.
        if (static_cast<int16_t>(n) == 0) widget_->unsetCursor(); else widget_->setCursor(cursorShape(static_cast<int16_t>(n)));
        break;
      // Both colours live in one palette, so a change to either rebuilds both roles from the
      // stored values.
      case Prop::Color: case Prop::FontColor: applyPalette(); break;
      case Prop::FontName: case Prop::FontSize: case Prop::FontStyle: case Prop::FontPitch:
        // Any one of the four font properties rebuilds the whole font from all four stored values,
        // through the same programFont mapping forms use.
        widget_->setFont(programFont(fromProgramText(text(Prop::FontName)), number(Prop::FontSize),
                                     number(Prop::FontStyle), number(Prop::FontPitch)));
        break;
      default: break;
    }
    // changed runs after the common handling, so Label::autoSize measures with the font that was
    // just set above.
    changed(p);
    widget_->update();
  }
  // Returns the stored value, not one read back from the widget; Label and CheckBox override this
  // for the values the user or the layout can change.
  WidgetValue get(Prop p) override { return values_[static_cast<size_t>(p)]; }
  // Only Repaint acts: repaint paints at once, where set only queues an update; every method
  // returns an empty value.
  WidgetValue call(Method m, const WidgetValue*, int) override {
    if (m == Method::Repaint) widget_->repaint();
    return WidgetValue();
  }

  int32_t number(Prop p) const { return values_[static_cast<size_t>(p)].int32(); }
  const std::string& text(Prop p) const { return values_[static_cast<size_t>(p)].text; }
  QString caption() const { return fromProgramText(text(Prop::Caption)); }

  // Input, as the program's events.
  void mouse(WindowEvent ev, QMouseEvent* e) {
    // Arguments go in the order button, x, y, shift state, in the widget's own coordinates.
    const QPoint at = e->position().toPoint();
    EventArgs a;
    for (int32_t v : {mouseButton(e->button()), at.x(), at.y(), shiftState(e->modifiers())}) a.values[a.count++] = v;
    raise(ev, a);
  }
  void moved(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    EventArgs a;
    for (int32_t v : {at.x(), at.y(), shiftState(e->modifiers())}) a.values[a.count++] = v;
    raise(WindowEvent::MouseMove, a);
  }
  // KeyDown and KeyUp carry the virtual key and shift state; a KeyDown is followed by KeyPress
  // with the character only when keyCharacter returns one that is not negative.
  void key(WindowEvent ev, QKeyEvent* e) {
    EventArgs a;
    a.values[a.count++] = virtualKey(e->key(), e->modifiers());
    a.values[a.count++] = shiftState(e->modifiers());
    raise(ev, a);
    if (ev != WindowEvent::KeyDown) return;
    const int c = keyCharacter(e->key(), e->modifiers(), e->text());
    if (c < 0) return;
    EventArgs press;
    press.values[press.count++] = c;
    raise(WindowEvent::KeyPress, press);
  }

 protected:
  // The widget starts hidden: it shows only after Parent and Visible are applied; widget_ is null
  // until this runs, so no set may come before the subclass constructor calls it.
  void setWidget(QWidget* w) {
    widget_ = w;
    widget_->hide();
  }
  // A class's own reaction to a value.
  virtual void changed(Prop) {}
  // The palette role that Color fills; Button overrides it with the button role.
  virtual QPalette::ColorRole backgroundRole() const { return QPalette::Window; }
  // Negative widths and heights become 0, so Width -5 gives a zero-width widget while get still
  // returns -5.
  void applyGeometry() {
    widget_->setGeometry(number(Prop::Left), number(Prop::Top), std::max(0, number(Prop::Width)),
                         std::max(0, number(Prop::Height)));
  }
  // A widget without a parent stays hidden whatever Visible says, because a parentless QWidget
  // that is shown becomes a top-level window of its own.
  void applyVisible() { widget_->setVisible(number(Prop::Visible) != 0 && widget_->parentWidget() != nullptr); }
  // FontColor goes into both WindowText, used by painted labels and the box captions, and
  // ButtonText, used by push buttons.
  void applyPalette() {
    QPalette pal = widget_->palette();
    pal.setColor(backgroundRole(), drawn(number(Prop::Color)));
    pal.setColor(QPalette::WindowText, drawn(number(Prop::FontColor)));
    pal.setColor(QPalette::ButtonText, drawn(number(Prop::FontColor)));
    widget_->setPalette(pal);
  }

  QWidget* widget_ = nullptr;
  WidgetValue values_[kPropCount];
};

template <class Base>
void Reporting<Base>::mousePressEvent(QMouseEvent* e) {
  // MouseDown is raised before the base handler, so the program sees it before a button presses or
  // emits clicked.
  control_.mouse(WindowEvent::MouseDown, e);
  Base::mousePressEvent(e);
}

template <class Base>
void Reporting<Base>::mouseReleaseEvent(QMouseEvent* e) {
  // For a button, the base handler emits clicked, which raises Click, before MouseUp is raised
  // below, so the order is Click then MouseUp.
  if constexpr (kButton) {
    Base::mouseReleaseEvent(e);  // a click comes through the button's clicked signal
  } else {
    Base::mouseReleaseEvent(e);
    // For a plain widget, Click needs a left release inside the widget that does not end a double
    // click; a press dragged outside and released gives MouseUp only.
    if (e->button() == Qt::LeftButton && this->rect().contains(e->position().toPoint()) && !doubleClicked_)
      control_.raise(WindowEvent::Click);
  }
  // Cleared before MouseUp, so the next single press and release clicks again.
  doubleClicked_ = false;
  control_.mouse(WindowEvent::MouseUp, e);
}

template <class Base>
void Reporting<Base>::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double click: DblClick, then MouseDown; its
  // release is no click (a button is not pressed by it).
  if (e->button() == Qt::LeftButton) {
    // Marks the press so its release gives no Click; the base class's double-click handler is
    // never called.
    doubleClicked_ = true;
    control_.raise(WindowEvent::DblClick);
  }
  control_.mouse(WindowEvent::MouseDown, e);
}

template <class Base>
void Reporting<Base>::mouseMoveEvent(QMouseEvent* e) {
  control_.moved(e);
  Base::mouseMoveEvent(e);
}

template <class Base>
void Reporting<Base>::keyPressEvent(QKeyEvent* e) {
  // Auto-repeated presses are not filtered, so a held key raises KeyDown (and KeyPress) for each
  // repeat.
  control_.key(WindowEvent::KeyDown, e);
  Base::keyPressEvent(e);
}

template <class Base>
void Reporting<Base>::keyReleaseEvent(QKeyEvent* e) {
  // Auto-repeat releases are skipped, so a held key ends with a single KeyUp.
  if (!e->isAutoRepeat()) control_.key(WindowEvent::KeyUp, e);
  Base::keyReleaseEvent(e);
}

// ---------------------------------------------------------------------------
// Painted text: labels and panel captions.

// Draws text in a rectangle: aligned (0 left, 1 right, 2 centre), placed
// vertically (0 top, 1 centre, 2 bottom), wrapped or not, embossed (1
// raised, 2 recessed) with the upper and lower colours, turned by
// `escapement` tenths of a degree around the rectangle's centre.
struct TextLook {
  int alignment = 0, layout = 0, style = 0, escapement = 0;
  bool wrap = false, enabled = true;
  QColor color, upper, lower;
};

// Mnemonics are shown, so "&File" underlines F instead of drawing the ampersand; for example
// alignment 2 and layout 1 give centred text both ways, and any value other than 1 or 2 falls back
// to left or top.
int textFlags(const TextLook& t) {
  int f = Qt::TextShowMnemonic;
  f |= t.alignment == 1 ? Qt::AlignRight : t.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
  f |= t.layout == 1 ? Qt::AlignVCenter : t.layout == 2 ? Qt::AlignBottom : Qt::AlignTop;
  if (t.wrap) f |= Qt::TextWordWrap;
  return f;
}

void drawText(QPainter& p, QRect r, const QString& text, const TextLook& t) {
  p.save();
  QRect box = r;
  // Multiples of 3600 tenths, that is whole turns including 0, are drawn in the rectangle without
  // turning.
  if (t.escapement % 3600 != 0) {
    // Turned text: drawn unturned around the centre, then rotated there.
    const QRectF need = p.fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), textFlags(t) & ~Qt::TextWordWrap, text);
    p.translate(r.center());
    // Negated because Qt's rotate turns clockwise on screen, so a positive escapement turns the
    // text counter-clockwise: 900 makes it read from bottom to top.
    p.rotate(-t.escapement / 10.0);
    // The box is centred on the origin, which is now the rectangle's centre, and made one pixel
    // larger than the rounded-up size; a 41.3 by 13 text gives the box (-20, -6, 43, 14).
    box = QRect(-static_cast<int>(need.width()) / 2, -static_cast<int>(need.height()) / 2,
                static_cast<int>(std::ceil(need.width())) + 1, static_cast<int>(std::ceil(need.height())) + 1);
  }
  const int flags = textFlags(t);
  // Draws the whole text once at an offset in one colour; each later call paints over the earlier
  // ones.
  auto at = [&](int dx, int dy, QColor c) {
    p.setPen(c);
    p.drawText(box.translated(dx, dy), flags, text);
  };
  // Disabled text ignores style and colours: a highlight copy one pixel down and right, with a
  // shadow copy on top, so it looks etched.
  if (!t.enabled) {
    at(1, 1, drawn(static_cast<int32_t>(color::systemColor(color::BtnHighlight))));
    at(0, 0, drawn(static_cast<int32_t>(color::systemColor(color::BtnShadow))));
  } else {
    // Raised puts the upper colour up and left and the lower colour down and right, recessed swaps
    // them, and the text's own colour is drawn last on top; any other style draws plain text.
    if (t.style == 1) { at(-1, -1, t.upper); at(1, 1, t.lower); }
    if (t.style == 2) { at(-1, -1, t.lower); at(1, 1, t.upper); }
    at(0, 0, t.color);
  }
  // Restores the translation, rotation and pen, so the caller's painter is left unchanged.
  p.restore();
}

// ---------------------------------------------------------------------------
// Labels.

class Label final : public Control {
 public:
  Label(WidgetSet& set, ObjectId id) : Control(set, id) { setWidget(new View(*this)); }

  // While AutoSize is on, Width and Height read the size that autoSize gave the widget, not the
  // stored values.
  WidgetValue get(Prop p) override {
    // An auto-sized label is as large as its text.
    if (number(Prop::AutoSize) && (p == Prop::Width || p == Prop::Height))
      return WidgetValue::num(p == Prop::Width ? widget_->width() : widget_->height());
    return Control::get(p);
  }

 private:
  class View final : public Reporting<QWidget> {
   public:
    explicit View(Label& l) : Reporting<QWidget>(l), label_(l) {}

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      // A transparent label skips the fill, so whatever lies behind the widget shows through.
      if (!label_.number(Prop::Transparent)) p.fillRect(rect(), drawn(label_.number(Prop::Color)));
      // The widget's font, set through Control::set, has to be handed to the painter, which does
      // not take it on its own.
      p.setFont(font());
      drawText(p, rect(), label_.caption(), label_.look());
    }

   private:
    Label& label_;
  };

  TextLook look() const {
    TextLook t;
    t.alignment = number(Prop::Alignment);
    t.layout = number(Prop::Layout);
    t.style = number(Prop::TextStyle);
    t.escapement = number(Prop::Escapement);
    t.wrap = number(Prop::WordWrap) != 0;
    t.enabled = number(Prop::Enabled) != 0;
    t.color = drawn(number(Prop::FontColor));
    t.upper = drawn(number(Prop::UpperColor));
    t.lower = drawn(number(Prop::LowerColor));
    return t;
  }

  // Every property that changes the text's size reruns autoSize; Width is among them because a
  // wrapping label's height depends on it.
  void changed(Prop p) override {
    switch (p) {
      case Prop::Caption: case Prop::AutoSize: case Prop::WordWrap: case Prop::Escapement: case Prop::TextStyle:
      case Prop::FontName: case Prop::FontSize: case Prop::FontStyle: case Prop::FontPitch: case Prop::Width:
        autoSize();
        break;
      default: break;
    }
  }

  // The size of the text (turned, embossed), kept at the label's left and top.
  void autoSize() {
    // Without AutoSize the size comes only from Width and Height through applyGeometry.
    if (!number(Prop::AutoSize)) return;
    const QFontMetrics fm(widget_->font());
    const TextLook t = look();
    QString text = caption();
    // An empty caption is measured as a space, so an empty auto-sized label keeps the height of
    // one line.
    if (text.isEmpty()) text = " ";
    // Only the size matters, so the alignment flags are removed and the text is measured from the
    // top left; wrapping text is measured against the label's Width (at least 1), other text
    // against a very wide box so it breaks only at its own line breaks.
    QRect need = fm.boundingRect(QRect(0, 0, t.wrap ? std::max(1, number(Prop::Width)) : 100000, 100000),
                                 textFlags(t) & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom),
                                 text);
    int w = need.width(), h = need.height();
    if (t.escapement % 3600 != 0) {
      // The box of the turned text: 100 by 20 at 900 tenths gives 20 by 100, and at 450 tenths
      // both sides are ceil(120 * 0.7071) = 85.
      const double a = t.escapement / 10.0 * M_PI / 180.0;
      const double c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
      const int rw = static_cast<int>(std::ceil(w * c + h * s)), rh = static_cast<int>(std::ceil(w * s + h * c));
      w = rw;
      h = rh;
    }
    // Embossing draws copies one pixel out on each side, which adds 2 to each dimension.
    if (t.style != 0) {
      w += 2;
      h += 2;
    }
    // A wrapping label keeps the width the program set; only its height follows the text.
    if (t.wrap) w = number(Prop::Width);
    // resize keeps the left and top, and the size is at least 1 by 1.
    widget_->resize(std::max(1, w), std::max(1, h));
  }
};

// ---------------------------------------------------------------------------
// Panels.

class Panel final : public Control {
 public:
  Panel(WidgetSet& set, ObjectId id) : Control(set, id) { setWidget(new View(*this)); }

 private:
  class View final : public Reporting<QWidget> {
   public:
    explicit View(Panel& p) : Reporting<QWidget>(p), panel_(p) {}

   protected:
    void paintEvent(QPaintEvent*) override { panel_.paint(*this); }

   private:
    Panel& panel_;
  };

  // Lowered: dark above and left; raised: light above and left.
  static void bevel(QPainter& p, QRect& r, int kind, int width) {
    // Only 1 (lowered) and 2 (raised) draw; any other kind leaves the rectangle and its size as
    // they are.
    if (kind != 1 && kind != 2) return;
    const QColor light = drawn(static_cast<int32_t>(color::systemColor(color::BtnHighlight)));
    const QColor dark = drawn(static_cast<int32_t>(color::systemColor(color::BtnShadow)));
    const QColor tl = kind == 2 ? light : dark, br = kind == 2 ? dark : light;
    // Each ring shrinks r, passed by reference, by one pixel on every side, so the next ring and
    // everything drawn later goes inside it; width 2 on 50 by 20 leaves 46 by 16, and drawing
    // stops once r is one pixel wide or high.
    for (int k = 0; k < width && r.width() > 1 && r.height() > 1; ++k) {
      p.setPen(tl);
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(br);
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
      r.adjust(1, 1, -1, -1);
    }
  }

  void paint(QWidget& w) {
    QPainter p(&w);
    QRect r = w.rect();
    p.fillRect(r, drawn(number(Prop::Color)));
    // Border style 1 draws a one-pixel lowered ring and then a dark shadow line on the top and
    // left, so the border takes 2 pixels at the top and left and 1 at the bottom and right.
    if (number(Prop::BorderStyle) == 1) {
      bevel(p, r, 1, 1);
      p.setPen(drawn(static_cast<int32_t>(color::systemColor(color::DkShadow3D))));
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      r.adjust(1, 1, 0, 0);
    }
    // A negative BevelWidth counts as 0, so no bevel rings are drawn.
    const int width = std::max(0, number(Prop::BevelWidth));
    // The outer bevel comes first; because bevel shrinks r, the inner bevel starts inside it and
    // the caption inside both.
    bevel(p, r, number(Prop::BevelOuter), width);
    bevel(p, r, number(Prop::BevelInner), width);
    TextLook t;
    t.alignment = number(Prop::Alignment);
    t.layout = 1;  // a panel's caption is centred vertically
    t.enabled = number(Prop::Enabled) != 0;
    t.color = drawn(number(Prop::FontColor));
    p.setFont(w.font());
    // The caption is inset 2 pixels on the left and right of whatever the border and bevels left,
    // with neither wrapping nor embossing.
    drawText(p, r.adjusted(2, 0, -2, 0), caption(), t);
  }
};

// ---------------------------------------------------------------------------
// Bitmap buttons: Return and Escape on their form press the default and
// the cancel button.

class Button final : public Control {
 public:
  Button(WidgetSet& set, ObjectId id) : Control(set, id) {
    auto* b = new Reporting<QPushButton>(*this);
    // Return and Escape are handled by pressDialogButton from the kDefaultButton and kCancelButton
    // properties, not by Qt's auto-default.
    b->setAutoDefault(false);
    // The lambda keeps this, and the button dies with this control, so the connection never
    // outlives it.
    QObject::connect(b, &QPushButton::clicked, [this] { raise(WindowEvent::Click); });
    button_ = b;
    setWidget(b);
  }

 private:
  QPalette::ColorRole backgroundRole() const override { return QPalette::Button; }
  void changed(Prop p) override {
    switch (p) {
      case Prop::Caption: button_->setText(caption()); break;
      // The dynamic property is what pressDialogButton looks for on Return or Enter; kCancelButton
      // below plays the same part for Escape.
      case Prop::Default: button_->setProperty(kDefaultButton, number(Prop::Default) != 0); break;
      case Prop::Cancel: button_->setProperty(kCancelButton, number(Prop::Cancel) != 0); break;
      default: break;
    }
  }
  QPushButton* button_;
};

// ---------------------------------------------------------------------------
// Speed buttons: flat or raised, shown down while the engine says so.

class SpeedButton final : public Control {
 public:
  SpeedButton(WidgetSet& set, ObjectId id) : Control(set, id) {
    auto* b = new View(*this);
    QObject::connect(b, &QAbstractButton::clicked, [this] { raise(WindowEvent::Click); });
    setWidget(b);
  }

 private:
  class View final : public Reporting<QAbstractButton> {
   public:
    // Without focus a speed button never takes the keyboard away from the focused control when
    // clicked, and it gets no key events itself.
    explicit View(SpeedButton& s) : Reporting<QAbstractButton>(s), speed_(s) { setFocusPolicy(Qt::NoFocus); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      // Drawn sunk while the mouse holds it or while the engine's Down is set; the engine keeps
      // Down for the group.
      const bool sunk = isDown() || speed_.number(Prop::Down);
      const bool flat = speed_.number(Prop::Flat) != 0;
      p.fillRect(rect(), drawn(speed_.number(Prop::Color)));
      // A flat button draws its edge only while sunk or under the mouse; otherwise just its colour
      // and caption show.
      if (!flat || sunk || underMouse()) {
        const QColor light = drawn(static_cast<int32_t>(color::systemColor(color::BtnHighlight)));
        const QColor dark = drawn(static_cast<int32_t>(color::systemColor(color::BtnShadow)));
        const QRect r = rect().adjusted(0, 0, -1, -1);
        p.setPen(sunk ? dark : light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(sunk ? light : dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
      }
      TextLook t;
      t.alignment = 2;
      t.layout = 1;
      t.enabled = isEnabled();
      t.color = drawn(speed_.number(Prop::FontColor));
      p.setFont(font());
      // The caption is centred both ways and moves one pixel down and right while sunk, so the
      // face looks pressed.
      drawText(p, rect().translated(sunk ? 1 : 0, sunk ? 1 : 0), speed_.caption(), t);
    }

   private:
    SpeedButton& speed_;
  };
};

// ---------------------------------------------------------------------------
// Check boxes and radio buttons.

class CheckBox final : public Control {
 public:
  CheckBox(WidgetSet& set, ObjectId id) : Control(set, id) {
    auto* b = new Reporting<QCheckBox>(*this);
    QObject::connect(b, &QAbstractButton::clicked, [this] { raise(WindowEvent::Click); });
    box_ = b;
    setWidget(b);
  }
  // The state as the user left it.
  WidgetValue get(Prop p) override {
    // A user's click toggles the box without passing through set, so Checked is read from the box
    // itself.
    if (p == Prop::Checked) return WidgetValue::num(box_->isChecked() ? 1 : 0);
    return Control::get(p);
  }

 private:
  void changed(Prop p) override {
    if (p == Prop::Caption) box_->setText(caption());
    // setChecked does not emit clicked, so a Checked value set by the program raises no Click.
    if (p == Prop::Checked) box_->setChecked(number(Prop::Checked) != 0);
  }
  QCheckBox* box_;
};

// The engine clears a radio button's siblings; a click only ever checks it.
class RadioView final : public Reporting<QRadioButton> {
 public:
  using Reporting<QRadioButton>::Reporting;

 protected:
  // Qt's default would toggle a non-exclusive radio button; checking it outright keeps a click on
  // a checked button checked.
  void nextCheckState() override { setChecked(true); }
};

class RadioButton final : public Control {
 public:
  RadioButton(WidgetSet& set, ObjectId id) : Control(set, id) {
    auto* b = new RadioView(*this);
    // With auto-exclusion off, Qt unchecks no siblings; the engine does that by setting their
    // Checked values.
    b->setAutoExclusive(false);
    QObject::connect(b, &QAbstractButton::clicked, [this] { raise(WindowEvent::Click); });
    box_ = b;
    setWidget(b);
  }

 private:
  void changed(Prop p) override {
    if (p == Prop::Caption) box_->setText(caption());
    if (p == Prop::Checked) box_->setChecked(number(Prop::Checked) != 0);
  }
  QRadioButton* box_;
};

}  // namespace

// Maps the six class codes to their controls; any other code yields nullptr.
std::unique_ptr<Wrapper> makeControl(WidgetSet& set, ObjectId id, int classCode) {
  switch (classCode) {
    case 31: return std::make_unique<Label>(set, id);
    case 32: return std::make_unique<Button>(set, id);
    case 33: return std::make_unique<Panel>(set, id);
    case 40: return std::make_unique<CheckBox>(set, id);
    case 41: return std::make_unique<RadioButton>(set, id);
    case 51: return std::make_unique<SpeedButton>(set, id);
    default: return nullptr;
  }
}

// Escape looks for the cancel marker, Return and keypad Enter for the default one; the first
// marked button that is visible within the client area and enabled is clicked, and true stops the
// key there.
bool pressDialogButton(QWidget* client, int qtKey) {
  const char* which = qtKey == Qt::Key_Escape ? kCancelButton
                      : (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) ? kDefaultButton
                                                                              : nullptr;
  if (!which) return false;
  // findChildren searches every level, so a marked button inside a panel counts too; with two
  // marked buttons the first one found wins.
  for (QPushButton* b : client->findChildren<QPushButton*>()) {
    if (!b->property(which).toBool() || !b->isVisibleTo(client) || !b->isEnabled()) continue;
    // click() emits clicked, so the program gets the same Click as from the mouse, without the
    // mouse events.
    b->click();
    return true;
  }
  return false;
}

}  // namespace bas::qt
