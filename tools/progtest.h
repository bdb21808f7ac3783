// Program tests: an assembly source with its expectations in comments,
// run as a real bundled executable in a fresh temporary directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

// Runs each test file; prints a report and returns 0 when all pass.
int runProgramTests(const std::vector<std::string>& files);

// Shared with the bundling commands.
std::string enginePath(bool windowed);
bool bundle(const std::vector<uint8_t>& image, const std::string& engine, const std::string& out,
            std::string& error);

}  // namespace bas
