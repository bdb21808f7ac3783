// Bundling: the engine executable with a program image appended.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bas {

// The engine next to this bas: basrt, or basrtw for windowed programs.
std::string enginePath(bool windowed);

// Writes `out`: the engine's bytes, the gap (bytes the engine ignores, such
// as a line table), the image and the 4-byte length trailer.
bool bundle(const std::vector<uint8_t>& image, const std::string& engine, const std::string& out,
            std::string& error, const std::vector<uint8_t>& gap = {});

}  // namespace bas
