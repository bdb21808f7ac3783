// libFuzzer target: runs whole program images through the engine, sandboxed
// (no process start, no external library, no port, no socket, no sleeping,
// no deletion outside the scratch directory) and with a statement budget,
// so a program that loops forever ends the run without being a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bas::EngineOptions opts;
  opts.sandbox = true;
  opts.statementBudget = 20000;
  opts.stringLimit = size_t{1} << 24;  // huge strings are slow, not findings
  bas::Engine engine(opts);
  engine.runProgram(std::vector<uint8_t>(data, data + size), {"fuzz"});
  return 0;
}
