#include "classes/timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "objects/events.h"
#include "objects/member_rows.h"
#include "objects/members.h"
#include "objects/windows.h"
#include "platform/window.h"

namespace bas {
namespace {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Timer final : ObjectBody {
  uint32_t interval = 1000;  // milliseconds; 0 stops the ticks
  int8_t enabled = 1;        // the stored low byte, read back sign-extended
  bool installed = false;    // an OnTimer member has run: the timer ticks from now on
  uint32_t handler = 0;
  int32_t userData = 0;
  int64_t due = 0;           // when the next tick falls due
  bool ticking() const { return installed && enabled != 0 && interval != 0; }
};

Timer& timerOf(Engine& e, MemberCall& m) { return bodyOf<Timer>(m.instance(e)); }

// The count starts again: the next tick is one interval from now.
void restart(Engine& e, Timer& t) {
  t.due = nowMs() + t.interval;
  scheduleTimerWake(e);
}

// Changing Interval or Enabled restarts the count; setting the value a
// property already has changes nothing.
template <class T>
void change(Engine& e, Timer& t, T& property, T value) {
  if (value == property) return;
  property = value;
  restart(e, t);
}

void timerSetInterval(Engine& e, MemberCall& m) {
  const uint32_t v = static_cast<uint32_t>(truncInt(m.args.num[0]));
  Timer& t = timerOf(e, m);
  change(e, t, t.interval, v);
}

void timerSetEnabled(Engine& e, MemberCall& m) {
  const int8_t v = static_cast<int8_t>(truncInt(m.args.num[0]));
  Timer& t = timerOf(e, m);
  change(e, t, t.enabled, v);
}

// The first OnTimer installs the timer's callback: only then does it tick.
// A handler position of 0 ticks and runs nothing.
void timerSetOnTimer(Engine& e, MemberCall& m) {
  Timer& t = timerOf(e, m);
  t.handler = m.args.handler;
  if (t.installed) return;
  t.installed = true;
  e.objects.timers.push_back(m.record(e));
  restart(e, t);
}

void timerSetUserData(Engine& e, MemberCall& m) { timerOf(e, m).userData = truncInt(m.args.num[0]); }
void timerInterval(Engine& e, MemberCall& m) { pushNumber(m, timerOf(e, m).interval); }
void timerEnabled(Engine& e, MemberCall& m) { pushNumber(m, timerOf(e, m).enabled); }
void timerUserData(Engine& e, MemberCall& m) { pushNumber(m, timerOf(e, m).userData); }

Timer& timerAt(Engine& e, uint32_t record) { return bodyOf<Timer>(e.objects.records[record]); }

}  // namespace

void runDueTimers(Engine& e) {
  // A handler may install timers: walk by index, over the ones there were.
  const size_t count = e.objects.timers.size();
  for (size_t k = 0; k < count; ++k) {
    const uint32_t record = e.objects.timers[k];
    Timer& t = timerAt(e, record);
    const int64_t now = nowMs();
    if (!t.ticking() || now < t.due) continue;
    // Re-armed before the handler runs: a tick that falls due while it runs
    // is delivered once afterwards, not once per interval missed.
    t.due = now + t.interval;
    if (t.handler) {
      EventFrame frame;
      frame.sender(cls::Timer, senderNumber(e.objects.records[record]));
      invokeHandler(e, t.handler, frame);
    }
  }
  scheduleTimerWake(e);
}

void scheduleTimerWake(Engine& e) {
  // Only a wait of the window system needs waking; until the program opens
  // it, DOEVENTS is where ticks are delivered.
  if (e.objects.timers.empty() || (!e.window.widgets && !openedWindowSystem(e))) return;
  Widgets& w = e.window.widgets ? *e.window.widgets : objectWidgets(e);
  int64_t next = -1;
  for (uint32_t record : e.objects.timers) {
    const Timer& t = timerAt(e, record);
    if (t.ticking() && (next < 0 || t.due < next)) next = t.due;
  }
  if (next >= 0) w.wakeAfter(static_cast<int>(std::clamp<int64_t>(next - nowMs(), 0, INT32_MAX)));
}

void addTimerMembers(std::vector<MemberRow>& rows) {
#include "objects/timer.def"
}

}  // namespace bas
