#include "engine/engine.h"

#include <pthread.h>

#include <cstdio>
#include <new>

#include "interp/console.h"
#include "platform/window.h"

namespace bas {

Engine::Engine(EngineOptions opts) : options(opts) {}
Engine::~Engine() = default;

void setStackLimit(Engine& e) {
  // Room kept below the limit for the deepest path between two checks
  // (handlers, library calls, sanitizer instrumentation).
  constexpr uintptr_t kMargin = 2u << 20;
  pthread_attr_t attr;
  void* lowest = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &lowest, &size);
    pthread_attr_destroy(&attr);
  }
  char probe;
  uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
  uintptr_t bottom = reinterpret_cast<uintptr_t>(lowest);
  if (!lowest || here < bottom || here - bottom < 2 * kMargin) {
    e.stackLimit = here > (4u << 20) ? here - (4u << 20) : 0;  // unknown stack: assume 4 MiB
  } else {
    e.stackLimit = bottom + kMargin;
  }
}

static void reportError(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

int Engine::runProgram(std::vector<uint8_t> img, std::vector<std::string> args) {
  commandLine = std::move(args);
  image = std::move(img);
  layout = scanImage(image);
  code.attach(image.data(), static_cast<uint32_t>(image.size()));
  dataPointer = layout.dataStart;
  setStackLimit(*this);
  int exitCode = 0;
  try {
    if (layout.runMain) {
      code.seek(layout.mainStart);
      run(*this);
    }
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  } catch (const BasError& err) {
    consoleFlush(*this);
    reportError(err.what());
    if (options.windowed) showErrorBox(*this, err.what());
    exitCode = 1;
  } catch (const std::bad_alloc&) {
    consoleFlush(*this);
    reportError("Out of memory");
    exitCode = 1;
  }
  consoleFlush(*this);
  return exitCode;
}

}  // namespace bas
