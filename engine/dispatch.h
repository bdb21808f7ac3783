// The handler tables, keyed by opcode, sub-opcode, token and function code.
// Each module binds its handlers in its register function by the codes'
// generated names (d.bind(sub::Print, stmtPrint)); entries left empty do
// nothing, exactly as an unlisted code does.
#pragma once
#include "engine/codes.h"

namespace bas {

class Engine;
struct Eval;
struct Bounds;

using StmtHandler = void (*)(Engine&);
using TokenHandler = void (*)(Engine&, Eval&);  // tokens handled outside the evaluator core
using FuncHandler = void (*)(Engine&, Eval&);   // built-in functions (token 6)
// DIM and REDIM of class codes (30 and above), handed over by the stores:
// a scalar object DIM reads its own 16-bit variable number; an array DIM or
// REDIM receives the bounds and the array variable number already read.
using ObjectDimHandler = void (*)(Engine&, int classCode);
using ObjectArrayHandler = void (*)(Engine&, int classCode, int arrayIndex, const Bounds&, bool redim);

struct Dispatch {
  StmtHandler op[kOpcodeLimit] = {};
  StmtHandler sub[kSubOpcodeLimit] = {};
  TokenHandler tok[kTokenLimit] = {};
  FuncHandler fn[kFunctionLimit] = {};
  ObjectDimHandler dimObject = nullptr;
  ObjectArrayHandler dimObjectArray = nullptr;

  void bind(op::Code c, StmtHandler h) { bindOne(op, opBound, c, h); }
  void bind(sub::Code c, StmtHandler h) { bindOne(sub, subBound, c, h); }
  void bind(tok::Code c, TokenHandler h) { bindOne(tok, tokBound, c, h); }
  void bind(fn::Code c, FuncHandler h) { bindOne(fn, fnBound, c, h); }

  // How often each code was bound: the code-table test checks that every
  // row run by a handler is bound exactly once, and no other row.
  uint8_t opBound[kOpcodeLimit] = {};
  uint8_t subBound[kSubOpcodeLimit] = {};
  uint8_t tokBound[kTokenLimit] = {};
  uint8_t fnBound[kFunctionLimit] = {};

 private:
  template <class H, size_t N>
  static void bindOne(H (&table)[N], uint8_t (&bound)[N], uint8_t code, H h) {
    table[code] = h;
    ++bound[code];
  }
};

// Built once, on first use, from every module's register function.
const Dispatch& dispatch();
// A fresh table from the register functions, for tests.
Dispatch buildDispatch();

// One register function per module (see dispatch.cpp for the list).
void registerStores(Dispatch&);        // interp/stores.cpp: DIM, LET, arrays
void registerControl(Dispatch&);       // interp/control.cpp: jumps, loops, calls
void registerRecords(Dispatch&);       // interp/records.cpp
void registerPrint(Dispatch&);         // interp/print.cpp: PRINT, STDOUT
void registerConsole(Dispatch&);       // interp/console.cpp: console statements and functions
void registerSystem(Dispatch&);        // interp/system.cpp: files, processes, environment, ...
void registerStringFunctions(Dispatch&);   // expr/strings.cpp
void registerNumberFunctions(Dispatch&);   // expr/numbers.cpp
void registerProgramFunctions(Dispatch&);  // expr/progstate.cpp: arguments, data, resources
void registerFunctionCalls(Dispatch&);     // calls/fncall.cpp: call tokens
void registerLibraries(Dispatch&);         // calls/libraries.cpp: loaded-library lists
void registerExternalCalls(Dispatch&);     // calls/extcall.cpp: tokExtCall, LIBCALL, LIBCALLB
void registerCallbacks(Dispatch&);         // calls/callbacks.cpp: CALLBACK
void registerWindowSystem(Dispatch&);      // platform/window statements (message boxes, ...)
void registerObjects(Dispatch&);           // objects/: member statements and expressions, DIM of classes, messages

}  // namespace bas
