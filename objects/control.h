// The common base of controls: what every control class (labels, buttons,
// panels, check boxes, and the edits, lists, grids and trees after them)
// does the same way, engine-side and without a window:
//
// - Parent: the container the control sits in (a form, panel, group box,
//   scroll box or tab control). The container keeps its children in the
//   order they were given to it; a control moved to another container
//   leaves the old one.
// - Geometry: Left, Top, Width and Height in the container's client
//   coordinates, ClientWidth and ClientHeight inside the control's own
//   border, and Align: the aligned children of a container are laid out
//   again over its client rectangle (objects/align.h) whenever that
//   rectangle or one of them changes.
// - Colour and font inheritance: a control shows its container's colour
//   and font until the program sets its own (ParentColor, ParentFont);
//   a control's font member copies a font object at that moment.
// - The click of a control: what the class does with it (a check box
//   toggles, a radio button checks itself and clears its siblings, a
//   button with a modal result ends its form's modal show) before the
//   program's click handler runs.
//
// A class's member rows name stored properties (objects/members.h); the
// stored-property hooks below give every control these behaviours, so a
// new class adds rows, not code, for its common members.
#pragma once
#include <cstdint>
#include <vector>

#include "objects/align.h"
#include "objects/objects.h"

namespace bas {

struct MemberCall;

// Classes whose objects sit in a container.
bool isControl(int cls);
// Classes a control can be put into.
bool isContainer(int cls);

// The container of a control (its record), or -1.
int64_t parentRecord(const Instance& i);
// The children of a container, in the order they were given to it.
const std::vector<uint32_t>& childrenOf(const Instance& i);
// The form a control sits on, through its containers, or -1.
int64_t formOf(Engine& e, uint32_t record);

// What a new control of a class is, before any member sets it (0 for
// properties the class does not default).
bool controlDefault(int cls, uint16_t id, int32_t& value);

// The bounds of a control in its container's client coordinates (an
// auto-sized label's as its widget measured it).
Bounds2D controlBounds(Engine& e, uint32_t record);
// The client rectangle of a container, in its own client coordinates,
// that its aligned children share (a panel's inside its bevels).
Bounds2D alignRect(Engine& e, uint32_t record);
// The width and height a control's own border takes (ClientWidth = Width
// - frame.width).
Bounds2D controlFrame(const Instance& i);
// Lays out the aligned children of a container again.
void realign(Engine& e, uint32_t container);

// The colour and font a control shows: its own once set, else its
// container's, else the class's default.
int32_t shownColor(Engine& e, uint32_t record);
const FontValue& shownFont(Engine& e, uint32_t record);
// The control's own font for a change: made from the one it shows.
FontValue& ownFont(Engine& e, uint32_t record);

// Hooks of the stored properties (objects/members.cpp): a stored value
// changed, and the value a read sees (the stored one unless the control
// shows something else: an inherited colour, a check box's live state).
void storedChanged(Engine& e, uint32_t record, uint16_t id);
int32_t shownNumber(Engine& e, uint32_t record, uint16_t id, int32_t stored);
// The font of an object changed: its widget shows it, and so do the
// children that follow it.
void fontChanged(Engine& e, uint32_t record);

// A control was clicked (by the user, or by mouse messages sent to its
// handle): what the class does, then the click handler. `live`: the widget
// has changed its own state already (a check box the user toggled).
void controlClick(Engine& e, uint32_t record, bool live);

// Makes the widgets of a container's children, once the container has its
// own (a form about to be shown).
void childWidgets(Engine& e, uint32_t container);

// Member functions shared by the control classes' rows.
void ctlSetParent(Engine& e, MemberCall& m);
void ctlSetFont(Engine& e, MemberCall& m);
void ctlSetPopup(Engine& e, MemberCall& m);
void ctlSetClientWidth(Engine& e, MemberCall& m);
void ctlSetClientHeight(Engine& e, MemberCall& m);
void ctlClientWidth(Engine& e, MemberCall& m);
void ctlClientHeight(Engine& e, MemberCall& m);
void ctlHandle(Engine& e, MemberCall& m);
void ctlCanvasHandle(Engine& e, MemberCall& m);
void ctlRepaint(Engine& e, MemberCall& m);
void ctlDragMove(Engine& e, MemberCall& m);
void ctlStartDrag(Engine& e, MemberCall& m);

}  // namespace bas
