// Control flow state: call level, call stack, loop stack, GOSUB stack,
// selection levels, parameter areas and the argument lists of list calls.
//
// Parameter areas hold 11 slots per call level: level L's slot s is entry
// (L - 1) * 11 + s. A call fills the slots of the level it is about to
// enter, so while code runs at level L the slots of level L + 1 hold the
// arguments of its latest call (read back by CALLARGNUM and CALLARGSTR).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

class Engine;
struct Eval;

inline constexpr int kSlotsPerLevel = 11;
inline constexpr int kGosubDepth = 101;
inline constexpr int kSelectLevels = 11;       // levels 0 to 10
inline constexpr int kListArgs = 255;          // list-call arguments of each kind
// Deepest call level: a deeper call ends the program with "Stack overflow".
// This bounds the machine stack of the nested activations (well inside the
// engine's stack, even in sanitizer builds), the parameter areas (11 slots
// of each kind per level, about 12 MiB) and the local frames of the levels,
// and lets a runaway recursion end within a second or two.
inline constexpr int kMaxCallLevel = 20000;
// Loop records left behind by loops that were jumped out of stay on the loop
// stack; past this many the program ends with "FOR stack overflow".
inline constexpr size_t kMaxLoops = size_t{1} << 22;

// A parameter passed by reference: kind (or class code) and the variable,
// array, record or object it names.
struct ParamRef {
  uint8_t kind = 0;
  int64_t value = 0;
};

// An active counted loop.
struct LoopRecord {
  uint8_t scope;  // 1 global variable, anything else a local of the current level
  uint8_t type;
  int16_t index;
  double limit;
  double step;
  // A global 32-bit counter and a step that fits 32 bits: NEXT adds step32
  // to the counter in 32-bit integers (the wrapping add of the language).
  bool counter32 = false;
  int32_t step32 = 0;
};

// The record of a loop FOR enters, with its counter flagged.
LoopRecord loopRecord(uint8_t scope, uint8_t type, int16_t index, double limit, double step);

struct Selector {
  double num = 0;
  std::string str;
  bool isStr = false;
};

// One argument of a fixed-list call, evaluated before any slot is written,
// so that a call made inside a later argument cannot overwrite it.
struct StagedArg {
  enum Kind : uint8_t { Num, Str, Ref } kind = Num;
  double num = 0;
  std::string str;
  ParamRef ref;
};

struct ControlState {
  // Nesting depth of running procedures: 0 in the main code.
  int callLevel = 0;
  // Set by a handler that ends the running activation (ENDPROC, EXITPROC,
  // LEAVE); the statement loop clears it and returns.
  bool leaving = false;

  // Return positions: entry i belongs to the call that entered level i + 1.
  std::vector<uint32_t> callStack;

  // Parameter areas; they start with 50 slots and grow by 12 per call.
  std::vector<double> numParams = std::vector<double>(50);
  std::vector<std::string> strParams = std::vector<std::string>(50);
  std::vector<ParamRef> refParams = std::vector<ParamRef>(50);

  // Argument list area of list calls: entries 1 to 255 of each kind.
  double listNum[kListArgs + 1] = {};
  std::string listStr[kListArgs + 1];
  int listNumCount = 0;
  int listStrCount = 0;

  std::vector<LoopRecord> loops;

  uint32_t gosub[kGosubDepth] = {};
  int gosubDepth = 0;

  Selector selectors[kSelectLevels];
  int selectLevel = 0;

  // Scratch for arguments under evaluation, used as a stack by nested calls;
  // it keeps its memory, so calls do not allocate.
  std::vector<StagedArg> staged;
  size_t stagedTop = 0;  // entries in use; those above keep their memory
  std::vector<double> stagedNum;
  std::vector<std::string> stagedStr;
};

// ---- Interface for calls from other modules (events, external calls) ----

// Index of slot `slot` of call level `level` in the parameter areas.
inline int64_t slotIndex(int level, int slot) {
  return static_cast<int64_t>(level - 1) * kSlotsPerLevel + slot;
}
// Parameter slots by index. Reading outside the areas gives 0 (numbers and
// references) or raises the list index error (strings); writing grows them.
double numSlot(const Engine& e, int64_t index);
const std::string& strSlot(const Engine& e, int64_t index);
ParamRef refSlot(const Engine& e, int64_t index);
void setNumSlot(Engine& e, int64_t index, double v);
void setStrSlot(Engine& e, int64_t index, std::string v);
void setRefSlot(Engine& e, int64_t index, ParamRef r);

// A by-value number parameter as the kind's type holds it, cutting a value
// already made an integer: unsigned 8, signed 16, unsigned 16 or 32 bits.
inline double cutToParamKind(uint8_t kind, int32_t v) {
  switch (kind) {
    case 1: return static_cast<uint8_t>(v);
    case 2: return static_cast<int16_t>(v);
    case 4: return static_cast<uint16_t>(v);
    default: return v;
  }
}

// Reads `count` arguments in the fixed-list encoding at the code position
// and stores them in the slots of the next call level.
void readArguments(Engine& e, int count);
// Reads a value list into the argument list area of list calls.
void readListArguments(Engine& e);
// Enters the next call level: pushes `returnPos`, raises the level and
// grows the parameter areas. Raises "Stack overflow" past kMaxCallLevel.
void enterCall(Engine& e, uint32_t returnPos, bool growAreas = true);
// Runs the procedure at procedure position `proc` in a nested activation
// (the level must already be entered) and seeks back to `returnPos`.
void runProcedure(Engine& e, int64_t proc, uint32_t returnPos);
// ENDPROC and EXITPROC: leave the running procedure's level (EXITPROC also
// returns to the position of its call) and end the activation.
void endProcedure(Engine& e);
void exitProcedure(Engine& e);
// After a call: a continuation marker (33) runs the code after it in a
// nested activation; any other byte is left to be read next.
void continueAfterCall(Engine& e);

// The depth of every control stack at one moment. An error leaves the
// stacks wherever it struck; a caller that catches errors (an event
// callback) takes a mark before running program code and restores it after
// an error, so the program goes on in balance.
struct ControlMark {
  int callLevel;
  size_t callStack, loops;
  int gosubDepth, selectLevel;
};
ControlMark markControl(const Engine& e);
void restoreControl(Engine& e, const ControlMark& m);

}  // namespace bas
