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

// What is wrong with the block structure of an image (a block that runs
// past the end, a length too small to hold its own field), or "" when its
// blocks fit. The engine runs any image; bas refuses to run or bundle a
// damaged one.
std::string imageDamage(const std::vector<uint8_t>& image);

}  // namespace bas
