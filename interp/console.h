// The console unit: screen model, memory pages, colours, cursor and keys.
#pragma once
#include <string_view>

namespace bas {

class Engine;

struct ConsoleState {};

// Writes program text to the console (standard output), as PRINT does.
void consoleWrite(Engine& e, std::string_view text);
// Writes bytes to the standard output handle unchanged, as STDOUT does.
void stdoutWrite(Engine& e, std::string_view bytes);
// Makes everything written so far visible (before waiting, exit, errors).
void consoleFlush(Engine& e);

}  // namespace bas
