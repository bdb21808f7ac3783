// System statements and functions: files and directories, file search,
// processes, environment, clock, printer, sound, I/O ports and raw memory.
// docs/system.md maps each of them onto Linux.
//
// The handlers live in interp/sys_*.cpp, one file per family; each family
// registers itself from registerSystem (interp/system.cpp).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/paths.h"

namespace bas {

class Engine;
struct Dispatch;
class SoundPlayer;

// The one file-search record that FINDFIRST fills and FINDNEXT advances.
struct FileSearch {
  bool open = false;
  std::string dir;                  // directory searched, as given ("" = current)
  std::vector<std::string> names;   // matching names, in search order
  std::vector<std::string> all;     // every name of the directory (for short names)
  std::unordered_map<std::string, std::string> shortNames;  // made on first need
  size_t next = 0;                  // the next name to examine
  int includeAttrs = 0;             // hidden, system and directory bits asked for
  // The latest find.
  std::string name, shortName;
  double size = 0;
  int attrs = 0;
  int64_t mtime = 0;                // seconds since 1970 (universal time)
};

struct SystemState {
  SystemState();
  ~SystemState();
  SystemState(const SystemState&) = delete;
  SystemState& operator=(const SystemState&) = delete;

  // The directory a sandboxed run may change things in: the current
  // directory when the first system statement ran.
  std::string sandboxRoot;

  FileSearch search;

  // Processes started without waiting: RUN children are reaped as they end;
  // STARTPROCESS children are left unreaped, so their process id stays a
  // valid handle for the program's whole run.
  std::vector<pid_t> detached;

  // The print job: the `lp` process reading the job from a pipe.
  pid_t printerPid = -1;
  int printerFd = -1;

  // Sound output, opened on first use.
  std::unique_ptr<SoundPlayer> sound;
};

// --- Shared helpers of the system families ---

// The runtime's I/O error text for an errno value ("File not found", ...).
std::string ioErrorText(int err);

// True when the path names something inside the sandbox root (the check of
// statements that change or remove files in sandboxed runs). Always true
// outside a sandbox.
bool sandboxAllows(Engine& e, const std::string& hostPathName);

// The error text of a memory access that failed at `addr`:
// "Access violation: read of address 0000ABCD" (or write).
std::string accessViolationText(bool write, uintptr_t addr);
// Checked copies between a raw address from the program and one of our own
// buffers (the memory statements' rule): an address that cannot be read or
// written raises "Access violation", never a fault. Sandboxed runs never
// write.
void readMemory(uintptr_t addr, void* out, size_t n);
void writeMemory(Engine& e, uintptr_t addr, const void* in, size_t n);
// The zero-terminated text at an address, read with checked copies (PEEKSTR
// and external calls whose result is a text); "" for address 0. An address
// that cannot be read raises "Access violation".
std::string readCString(Engine& e, uintptr_t addr);

// The words of a command line, split as programs of drive-letter systems
// split theirs: blanks separate, quotes group, backslashes escape quotes.
std::vector<std::string> splitCommandLine(const std::string& line);

// Starts a command line as RUN does (a file that carries a program image
// through this engine), without waiting; false when it cannot start.
bool startDetached(Engine& e, const std::string& commandLine);

// Suspends the thread (signals do not cut it short).
void sleepMilliseconds(int64_t ms);

// Ends the print job if one is open: closes the pipe and waits for `lp`.
// Returns false (with a message) when the job could not be printed.
bool endPrintJob(SystemState& s, std::string& error);

// Family registrations.
void registerSysFiles(Dispatch&);    // interp/sys_files.cpp
void registerSysProcess(Dispatch&);  // interp/sys_process.cpp: processes, environment, clock
void registerSysPrinter(Dispatch&);  // interp/sys_printer.cpp
void registerSysSound(Dispatch&);    // interp/sys_sound.cpp
void registerSysMemory(Dispatch&);   // interp/sys_memory.cpp: raw memory, I/O ports

}  // namespace bas
