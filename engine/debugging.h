// Debugging runs, asked for by `bas run` through the BASRT_DEBUG environment
// variable: errors located at their source line, checked array subscripts
// and string declarations, and a trace of the statements run. Each costs
// nothing when off: errors are tagged with their statement's position as
// they leave the statement loop, and checks and traces run only in
// debugging runs (which give up the compiled forms).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/lines.h"

namespace bas {

class Engine;
struct EngineOptions;
struct ArrayDesc;
struct BasError;

// The environment variable, a comma-separated list of: lines (errors name
// their source line), check, trace, trace=N (at most N statements traced).
inline constexpr const char* kDebugVariable = "BASRT_DEBUG";

struct DebugState {
  std::unique_ptr<LineTable> lines;  // from the gap before the image
  uint64_t traceLeft = 0;            // statements still to trace
  bool traceCut = false;             // the trace limit was reached
  // Checked runs: dimensions of every array declared so far (0: never
  // declared) and which global string scalars were declared.
  std::vector<uint8_t> arrayDims[10];
  std::vector<uint8_t> stringDeclared;
};

// Reads and removes the variable (so programs started by RUN do not
// inherit it) into the options.
void debugFromEnvironment(EngineOptions& options);

// At start: loads the line table when errors are located or traced.
void startDebugging(Engine& e);

// One statement about to run at `position`, in a traced run.
void traceStatement(Engine& e, uint32_t position);

// The message of an uncaught error, led by its source place when known.
std::string locatedMessage(const Engine& e, const BasError& error);

// Checked runs.
void checkNoteArray(Engine& e, int type, int arrayIndex, int dims);
void checkSubscripts(Engine& e, int type, int arrayIndex, int count, const int32_t* sub, const ArrayDesc& d);
void checkNoteString(Engine& e, int index);
void checkString(Engine& e, int index);

}  // namespace bas
