// Timers (class 49): a handler run at a fixed interval, but only while the
// program processes messages (DOEVENTS, a modal form, a dialog), never in
// the middle of a statement. The ticks are kept engine-side, against the
// monotonic clock, so a console program's timers need no display; inside
// a wait of the window system the widgets are asked to wake the engine when
// the next tick falls due.
#pragma once
#include <cstdint>

namespace bas {

class Engine;

// Runs the handler of every timer whose tick has fallen due, once each:
// ticks missed meanwhile are not made up, and the count starts again from
// the tick.
void runDueTimers(Engine& e);
// Asks the window system's widgets, if the program has any, to wake the
// engine when the next tick falls due.
void scheduleTimerWake(Engine& e);

}  // namespace bas
