/*
 * Sets up and runs one program. The constructor picks the handler tables and charges the store
 * arena to the memory budget. runProgram attaches the image, sets the stack limit and debugging,
 * and runs main; it turns ProgramEnd, BasError and bad_alloc into the exit code.
 */
#include "engine/engine.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/dispatch.h"
#include "interp/console.h"
#include "platform/window.h"

namespace bas {

Engine::Engine(EngineOptions opts)
    : options(opts), handlers(opts.handlers ? opts.handlers : &dispatch()), memory_(opts.memoryLimit) {
  stores.arena.chargeTo(&memory_);
}

// "64M" gives 64 << 20. A leading non-digit, trailing text or overflow gives 0, which callers take
// as no limit.
uint64_t parseMemorySize(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (errno || end == text) return 0;
  int shift = 0;
  switch (*end) {
    case 'K': case 'k': shift = 10; ++end; break;
    case 'M': case 'm': shift = 20; ++end; break;
    case 'G': case 'g': shift = 30; ++end; break;
    default: break;
  }
  // Checking against UINT64_MAX >> shift keeps the shift from overflowing.
  if (*end || n > (UINT64_MAX >> shift)) return 0;
  return uint64_t{n} << shift;
}

void applyEnvironment(EngineOptions& options) {
  if (uint64_t n = parseMemorySize(std::getenv("BASRT_MEMORY_LIMIT")))
    options.memoryLimit = std::min(options.memoryLimit, n);
  if (uint64_t n = parseMemorySize(std::getenv("BASRT_STRING_LIMIT")))
    options.stringLimit = static_cast<size_t>(std::min<uint64_t>(options.stringLimit, n));
}
// Objects go first, while the arena and the budget they give memory back
// to are still there.
Engine::~Engine() {
  closeSockets(*this);
  objects.records.clear();
}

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
  // When the stack's bounds are unknown, or the current frame is outside them or within two
  // margins of the bottom, 4 MiB below the current frame is assumed.
  if (!lowest || here < bottom || here - bottom < 2 * kMargin) {
    e.stackLimit = here > (4u << 20) ? here - (4u << 20) : 0;  // unknown stack: assume 4 MiB
  } else {
    // Otherwise the limit is 2 MiB above the lowest stack address.
    e.stackLimit = bottom + kMargin;
  }
}

static void reportError(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

int Engine::runProgram(std::vector<uint8_t> img, std::vector<std::string> args) {
  commandLine = std::move(args);
  programPath = commandLine.empty() ? std::string() : commandLine[0];
  image = std::move(img);
  layout = scanImage(image);
  code.attach(image.data(), static_cast<uint32_t>(image.size()));
  dataPointer = layout.dataStart;
  // Measured from runProgram's own frame, so every activation below it counts against the limit.
  setStackLimit(*this);
  // After the image is in place, since the line table is loaded against its size.
  startDebugging(*this);
  int exitCode = 0;
  try {
    if (layout.runMain) {
      code.seek(layout.mainStart);
      run(*this);
    }
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  } catch (const BasError& err) {
    // The console is flushed before the message, so the program's pending output comes first.
    consoleFlush(*this);
    consoleFinish(*this);
    reportError(options.locate ? locatedMessage(*this, err) : err.what());
    // The error box gets the plain message, without the source place.
    if (options.windowed) showErrorBox(*this, err.what());
    exitCode = 1;
  } catch (const std::bad_alloc&) {
    consoleFlush(*this);
    consoleFinish(*this);
    reportError("Out of memory");
    exitCode = 1;
  }
  // Runs on every path, including a normal end and END.
  consoleFlush(*this);
  return exitCode;
}

}  // namespace bas
