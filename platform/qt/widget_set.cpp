#include "platform/qt/widget_set.h"

#include <QTimer>
#include <QWidget>

#include "platform/codepage.h"

namespace bas::qt {

QString fromProgramText(const std::string& bytes) {
  QString s;
  s.reserve(static_cast<qsizetype>(bytes.size()));
  for (char b : bytes) s += QChar(static_cast<char16_t>(cp1252::toUnicode(static_cast<uint8_t>(b))));
  return s;
}

std::string toProgramText(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    int b = cp1252::fromUnicode(c.unicode());
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

ModalWaits& ModalWaits::instance() {
  static ModalWaits waits;
  return waits;
}

void ModalWaits::quitAll() {
  // A quit may end a wait at once and pop it: work on a copy.
  std::vector<std::function<void()>> quits = quits_;
  for (auto it = quits.rbegin(); it != quits.rend(); ++it) (*it)();
}

bool Wrapper::raise(WindowEvent ev, EventArgs& args) {
  if (!connected(ev)) return false;
  if (EventSink* sink = set_.sink()) sink->event(id_, ev, args);
  return true;
}

WidgetSet::~WidgetSet() {
  // The engine is going: widgets closing now tell it nothing.
  sink_ = nullptr;
  // Top-level windows first would leave children dangling in their maps;
  // each wrapper deletes only its own widget, children are reparented away
  // by Qt when their parent goes, so order does not matter.
  objects_.clear();
}

bool WidgetSet::create(ObjectId id, int classCode) {
  if (objects_.count(id)) return false;
  std::unique_ptr<Wrapper> w;
  switch (classCode) {
    case 30: w = makeForm(*this, id); break;
    default: w = makeControl(*this, id, classCode); break;
  }
  if (!w) return false;
  objects_.emplace(id, std::move(w));
  return true;
}

Wrapper* WidgetSet::find(ObjectId id) {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second.get();
}

void WidgetSet::set(ObjectId id, Prop p, const WidgetValue& v) {
  if (Wrapper* w = find(id)) w->set(p, v);
}

WidgetValue WidgetSet::get(ObjectId id, Prop p) {
  Wrapper* w = find(id);
  return w ? w->get(p) : WidgetValue();
}

WidgetValue WidgetSet::call(ObjectId id, Method m, const WidgetValue* args, int count) {
  Wrapper* w = find(id);
  return w ? w->call(m, args, count) : WidgetValue();
}

void WidgetSet::connect(ObjectId id, WindowEvent ev, bool on) {
  if (Wrapper* w = find(id)) w->connect(ev, on);
}

WidgetSet::WidgetSet(EventSink* sink, bool waitless) : sink_(sink), waitless_(waitless) {
  wakeTimer_.setSingleShot(true);
  // Precise: a coarse timer may fire up to 5 % late, which a program's
  // 100 ms ticks would show.
  wakeTimer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wakeTimer_, &QTimer::timeout, &context_, [this] {
    if (sink_) sink_->pending();
  });
}

void WidgetSet::wakeAfter(int ms) { wakeTimer_.start(ms); }

void WidgetSet::wake() {
  if (woken_) return;
  woken_ = true;
  QTimer::singleShot(0, &context_, [this] {
    woken_ = false;
    if (sink_) sink_->pending();
  });
}

void WidgetSet::watch(int fd, bool read, bool write) {
  if (!read && !write) {
    watched_.erase(fd);
    return;
  }
  auto& sides = watched_[fd];
  const bool wanted[2] = {read, write};
  for (int k = 0; k < 2; ++k) {
    if (!sides[k]) {
      sides[k] = std::make_unique<QSocketNotifier>(fd, k == 0 ? QSocketNotifier::Read : QSocketNotifier::Write);
      QSocketNotifier* n = sides[k].get();
      // Level-triggered: once seen, the side rests until the engine asks again.
      QObject::connect(n, &QSocketNotifier::activated, &context_, [this, n] {
        n->setEnabled(false);
        wake();
      });
    }
    sides[k]->setEnabled(wanted[k]);
  }
}

}  // namespace bas::qt
