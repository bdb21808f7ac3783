// Program tests: an assembly source with its expectations in comments,
// run as a real bundled executable in a fresh temporary directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bundle.h"

namespace bas {

// Runs each test file; prints a report and returns 0 when all pass.
int runProgramTests(const std::vector<std::string>& files);

}  // namespace bas
