// The engine object: all state of one running program. The stores, stacks,
// registers and the code stream belong to it, so many engines can live in
// one process (tests do this). Modules keep their own state in the member
// structs declared by their headers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/codestream.h"
#include "engine/debugging.h"
#include "engine/errors.h"
#include "engine/image.h"
#include "engine/memory.h"
#include "calls/compat/compat.h"
#include "calls/libraries.h"
#include "classes/sockets.h"
#include "expr/builtins.h"
#include "expr/compiled.h"
#include "interp/compiled_stmts.h"
#include "interp/console.h"
#include "interp/control.h"
#include "interp/records.h"
#include "interp/stores.h"
#include "interp/system.h"
#include "objects/objects.h"
#include "platform/window.h"

namespace bas {

struct Dispatch;

struct EngineOptions {
  // Sandboxed runs (fuzzing, random-image tests) keep every effect inside the
  // process and its scratch directory: no process start, no external library,
  // no port, no socket, no sleeping, no deleting outside the current directory.
  bool sandbox = false;
  // When non-zero, the program ends (exit code 0) after this many statements.
  uint64_t statementBudget = 0;
  // The windowed engine: no console unit.
  bool windowed = false;
  // The icon of the program's executable as an icon file (.ico); empty:
  // the window system's default icon.
  std::vector<uint8_t> programIcon;
  // Strings longer than this many bytes end the program with "Out of memory".
  size_t stringLimit = kMaxStringLength;
  // The program's data in all (stores, frames, records, variables' strings,
  // lists, stacks) beyond this many bytes ends it with "Out of memory".
  uint64_t memoryLimit = kDefaultMemoryLimit;
  // Hot statements and numeric expressions run in their compiled forms.
  // Off, every position stays with the token reader and the statement
  // handlers (tests compare the two).
  bool compile = true;
  // The handler tables to dispatch through; nullptr: the engine's own.
  // Tests substitute instrumented tables.
  const Dispatch* handlers = nullptr;
  // Debugging runs (engine/debugging.h): uncaught errors name their source
  // line; arrays and strings are checked; statements are traced (at most
  // this many).
  bool locate = false;
  bool check = false;
  uint64_t traceLimit = 0;
};

// Smaller limits for test and fuzzing runs of the engine executable, from
// the environment: BASRT_MEMORY_LIMIT and BASRT_STRING_LIMIT, sizes in bytes
// with an optional K, M or G. A limit can only be lowered this way.
void applyEnvironment(EngineOptions& options);

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs a whole program: scan, main run, shutdown. `args` is the command
  // line, args[0] being the executable's path. Returns the exit code; errors
  // are reported on stderr (exit code 1).
  int runProgram(std::vector<uint8_t> image, std::vector<std::string> args);

  EngineOptions options;
  const Dispatch* handlers;  // options.handlers, or the engine's own tables

  // What the program's data may take in all (see engine/memory.h).
  MemoryBudget& memory() { return memory_; }

  // The program image and its layout.
  std::vector<uint8_t> image;
  ImageLayout layout;
  CodeStream code;
  uint32_t dataPointer = 0;

  // Result registers shared by the whole engine.
  double numResult = 0;
  std::string strResult;
  // Function-result registers, written by SETRESULT.
  double fnNum = 0;
  std::string fnStr;
  bool fnIsStr = false;

  // Decimal separator of number/text conversions that follow DECIMALSEP.
  char decimalSep = '.';

  std::vector<std::string> commandLine;
  // The program's own path, entry 0 of the command line at start-up: what
  // reports the program's path or name (window title, print job) uses it,
  // whatever SETCOMMAND later does to the command line.
  std::string programPath;
  uint64_t statements = 0;  // counted only when a budget is set

  // Lowest machine-stack address that nested activations and evaluations may
  // reach; below it they raise "Stack overflow" instead of crashing.
  uintptr_t stackLimit = 0;

  // Module state.
  Stores stores;
  ControlState control;
  RecordState records;
  ConsoleState console;
  SystemState system;
  LibraryState libraries;
  CompatState compat;  // the built-in system libraries (calls/compat/)
  BuiltinState builtins;
  WindowState window;
  ObjectState objects;
  SocketState sockets;  // open sockets (classes/sockets.h)
  // Expressions compiled on first evaluation.
  CompiledExprs compiled;
  // Statements compiled on first execution.
  CompiledStmts stmts;
  // Debugging runs.
  DebugState debug;

 private:
  MemoryBudget memory_;
};

// One activation of the statement interpreter at the current code position.
void run(Engine& e);

// Counts a statement against the statement budget (and traces it in a
// traced run); called only when a budget is set.
void countStatement(Engine& e, uint32_t position);

// Raises "Stack overflow" when the machine stack is nearly used up. Called on
// entry to every activation and evaluation, so unbounded recursion of the
// program (or nesting in a damaged image) ends with an error, not a crash.
[[gnu::always_inline]] inline void checkStack(const Engine& e) {
  char probe;
  if (reinterpret_cast<uintptr_t>(&probe) < e.stackLimit) fail("Stack overflow");
}

// Sets the stack limit from the current position of the machine stack.
void setStackLimit(Engine& e);

}  // namespace bas
