#include "interp/console.h"

#include <unistd.h>

#include <cstdio>

#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void consoleWrite(Engine&, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void stdoutWrite(Engine&, std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void consoleFlush(Engine&) { std::fflush(stdout); }

void registerConsole(Dispatch&) {}

}  // namespace bas
