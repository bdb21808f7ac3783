// The object runtime: how objects exist and are reached.
//
// A program names an object by its class code and object number, never by a
// pointer. Each class keeps its instances in a pool (a list that only grows)
// or in a fixed slot table; an object number is a position in it. Instances
// are engine-side records: they own every stored value of the object (its
// properties, handler positions, font). A window is made by the window
// module only when a member first needs one, so pre-filled forms and large
// control arrays cost records, not windows.
//
// A pool position names an instance record; a REDIM appends the positions of
// kept objects again, so one record can be reachable at two positions.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/stores.h"
#include "objects/classes.h"
#include "platform/pixel_image.h"

namespace bas {

class Engine;
class EventSink;

// A font as the engine keeps it (the font sub-members 200 to 213 and the font
// objects of class 34).
struct FontValue {
  int32_t color = static_cast<int32_t>(0x80000008);  // the window text colour
  std::string name = "MS Sans Serif";
  int32_t size = 8;
  uint8_t styles = 0;  // bits: 0 bold, 1 italic, 2 underline, 3 strike-out
  int32_t handle = 0;  // synthetic, taken from the handle table on first read
  uint8_t charset = 1;  // the default character set
  uint8_t pitch = 0;    // default
};

// One stored property value.
struct StoredProp {
  uint16_t id;
  int32_t num = 0;
  std::string text;
};

// What a class keeps of an object beyond the stored properties (a stream's
// bytes or file, a string list's items): made by the class's members.
struct ObjectBody {
  virtual ~ObjectBody() = default;
};

// The stored state of an instance, made when a member first stores something.
struct InstanceData {
  std::vector<StoredProp> props;
  // Handler positions by event slot (forms: the form event record's slots).
  std::vector<std::pair<uint8_t, uint32_t>> handlers;
  std::unique_ptr<FontValue> font;
  // Objects this one refers to (owner form, popup menu): class and record.
  uint32_t ownerRecord = 0, popupRecord = 0;  // record + 1, 0 none
  // Controls: the container (record + 1, 0 none); containers: their
  // children in the order they were given to it.
  uint32_t parentRecord = 0;
  std::vector<uint32_t> children;
  bool closing = false;       // closed without a close handler, or freed
  bool captionHidden = false; // HideTitleBar took the title bar away
  bool hooked = false;        // the window procedure is hooked
  std::unique_ptr<ObjectBody> body;  // the class's own state, if it has any
  std::unique_ptr<ObjectBody> canvas;  // the drawing surface, made on first use (classes/canvas.h)
};

struct Instance {
  uint8_t cls = 0;
  int32_t tag = 0;
  uint32_t handle = 0;  // synthetic window handle, 0 until asked for
  uint8_t widget = 0;   // 1 once the window module made its widget (objects/windows.h)
  std::unique_ptr<InstanceData> data;
};

inline constexpr int kObjectArrays = 51;  // array object variables 0 to 50 per class

// The instances of one class.
struct ClassObjects {
  std::vector<uint32_t> pool;   // pool position -> instance record
  std::vector<uint32_t> slotTable;  // slot tables: record + 1, 0 for an empty slot
  std::unique_ptr<ArrayDesc[]> arrays;  // kObjectArrays descriptors, made on first array DIM
  uint64_t madeArrays = 0;      // bit n: array n was declared
};

// A message waiting in our own queue (POSTMESSAGE).
struct PostedMessage {
  uint32_t window;
  uint32_t message;
  int64_t wParam, lParam;
};

// What a synthetic handle stands for.
struct HandleEntry {
  // Device and StdHandle are the system-library layer's (calls/compat/):
  // serial ports and the standard handles, not instances. File is an open
  // descriptor (file streams); Socket an open socket (classes/sockets.h).
  enum Kind : uint8_t { Window, DeviceContext, Font, Icon, Device, StdHandle, File, Socket } kind;
  // The instance it belongs to (StdHandle: which one; File: kNoRecord when
  // no object owns it).
  uint32_t record;
  int fd = -1;  // File: the open descriptor (owned by the record's object when it has one)
};
inline constexpr uint32_t kNoRecord = UINT32_MAX;

struct ObjectState {
  std::vector<Instance> records;
  ClassObjects classes[kClassLimit];

  // Synthetic handles: windows, device contexts, fonts and icons. Numbers
  // start high and step by 4, like the platform's, and are never reused.
  std::unordered_map<uint32_t, HandleEntry> handles;
  uint32_t nextHandle = 0x00010010;
  // The notification records (class 71), taken from the arena on first use
  // (classes/notify.h).
  uint8_t* notifyRecords = nullptr;
  // The timers whose OnTimer member ran, in that order (classes/timer.h).
  std::vector<uint32_t> timers;

  // Event state.
  bool pointerGuard = false;    // a mouse-move or form resize handler runs
  bool ownerDrawGuard = false;  // a measure or draw-item handler runs
  uint32_t hintHandler = 0;     // the application hint handler
  // Modifier keys held down, as key messages reported them: 1 Shift, 2 Ctrl, 4 Alt.
  uint8_t modifiers = 0;
  std::deque<PostedMessage> posted;
  // The application hint: the long part of the hint under the pointer.
  std::string hint;
  // The form (record + 1) whose Close event the engine itself asked for
  // (the Close member, or a close message its hook has seen already).
  uint32_t directClose = 0;
  // Where this engine's widgets report their events (objects/windows.h).
  std::unique_ptr<EventSink> sink;

  // Pictures handed from one object to another (classes/canvas.h): the
  // picture source (class code, object number) and the scratch bitmap.
  uint8_t pictureClass = 0;
  int32_t pictureNumber = 0;
  PixelImage scratch;
  // The icon register: the object whose icon it refers to (kNoRecord: the
  // engine's own icon, `ownIcon`).
  uint32_t iconRecord = kNoRecord;
  PixelImage ownIcon;
  // The rectangle records (class 68): kRectRecords x {Left, Top, Right,
  // Bottom}, taken from the arena on first use so that their addresses fit
  // the 32-bit pointers of external calls.
  int32_t* rects = nullptr;
};
inline constexpr int kRectRecords = 51;

// ---- Creation (DIM and REDIM of class codes) ----

// Scalar object DIM: reads the 16-bit variable number and creates as the
// class's storage says.
void dimObject(Engine& e, int cls);
// Array object DIM and REDIM with the bounds already read.
void dimObjectArray(Engine& e, int cls, int arrayIndex, const Bounds& b, bool redim);

// ---- References ----

// Element resolution: reads the subscript list and returns the object
// number. Subscripts are combined as reals and truncated once.
int64_t resolveElement(Engine& e, int cls, int arrayIndex);

// An object named by class code and object number.
struct ObjectRef {
  uint8_t cls = 0;
  int64_t number = -1;
};
// The object argument of members: reference kind, class code, then by kind
// (12 a parameter slot, 29 an array element, else a 16-bit number). The
// reversed form reads the class code first; with `ownClass` (0 or more)
// there is no class code, the object is of that class.
ObjectRef readObjectArgument(Engine& e, bool classFirst = false, int ownClass = -1);

// The instance at an object number, or an error naming the class and number
// (beyond the pool, or an empty slot). Nothing outside a pool is touched.
Instance& objectAt(Engine& e, int cls, int64_t number);
uint32_t recordAt(Engine& e, int cls, int64_t number);
// The error of an object number that names no object of the class.
[[noreturn]] void objectNotFound(int cls, int64_t number);
// Object lookup for object arguments: only the classes that may be passed.
Instance& lookupObject(Engine& e, const ObjectRef& ref);
// Number of instances reachable in a class's pool (slot tables: capacity).
int64_t poolSize(const Engine& e, int cls);

// The stored state of an instance, made on first use.
InstanceData& dataOf(Instance& i);

// Slot tables filled by members (file streams): a new instance record for
// slot `number`, and emptying a slot. Both fail for a number outside the
// table.
uint32_t newSlotObject(Engine& e, int cls, int64_t number);
void emptySlot(Engine& e, int cls, int64_t number);

// The body of an instance as the class's type, made on first use.
template <class T>
T& bodyOf(Instance& i) {
  InstanceData& d = dataOf(i);
  if (!d.body) d.body = std::make_unique<T>();
  return static_cast<T&>(*d.body);
}

// ---- Handles ----

// The synthetic window handle of an instance (made on first request).
uint32_t windowHandle(Engine& e, uint32_t record);
uint32_t newHandle(Engine& e, HandleEntry::Kind kind, uint32_t record);
const HandleEntry* findHandle(const Engine& e, uint32_t handle);
// Removes a handle that was closed; its number is not handed out again.
void dropHandle(Engine& e, uint32_t handle);
// A handle of an open file descriptor (file streams, the compatibility
// layer's files); the caller keeps owning the descriptor.
uint32_t newFileHandle(Engine& e, int fd, uint32_t record = kNoRecord);
// The descriptor behind a file handle, or -1.
int fileDescriptor(const Engine& e, uint32_t handle);

}  // namespace bas
