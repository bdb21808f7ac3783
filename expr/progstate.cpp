// Program state reached from expressions and a few statements: the command
// line, the hold registers, the data items and the resources of the image.
#include <cmath>
#include <cstdio>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/convert.h"
#include "expr/eval.h"
#include "expr/numconv.h"

namespace bas {
namespace {

// --- The command line: entry 0 is the engine's own path ---

void fnCmdArgCount(Engine& e, Eval& ev) {
  ev.pushNum(static_cast<double>(e.commandLine.size()) - 1);
}

void fnCmdArg(Engine& e, Eval& ev) {
  int32_t i = truncInt(argNum(e));
  bool inRange = i >= 0 && static_cast<size_t>(i) < e.commandLine.size();
  ev.pushStr(inRange ? e.commandLine[i] : std::string());
}

// SETCOMMAND index, text: empty entries are appended until the index exists.
constexpr int32_t kMaxCommandEntries = 1 << 16;

void stmtSetCommand(Engine& e) {
  int32_t i = truncInt(argNum(e));
  std::string text = argStr(e);
  if (i < 0 || i >= kMaxCommandEntries) fail("List index out of bounds (" + std::to_string(i) + ")");
  if (static_cast<size_t>(i) >= e.commandLine.size()) e.commandLine.resize(i + 1);
  e.commandLine[i] = std::move(text);
}

// --- Hold registers: two values sharing one kind flag ---

void store(Engine& e, HoldRegister& r) {
  double n;
  std::string s;
  bool isStr = argAny(e, n, s);
  if (isStr)
    r.str = std::move(s);
  else
    r.num = n;
  e.builtins.holdIsStr = isStr;
}

void stmtStoreA(Engine& e) { store(e, e.builtins.holdA); }
void stmtStoreB(Engine& e) { store(e, e.builtins.holdB); }

void hold(Engine& e, Eval& ev, const HoldRegister& r) {
  if (e.builtins.holdIsStr)
    ev.pushStr(r.str);
  else
    ev.pushNum(r.num);
}

void fnHoldA(Engine& e, Eval& ev) { hold(e, ev, e.builtins.holdA); }
void fnHoldB(Engine& e, Eval& ev) { hold(e, ev, e.builtins.holdB); }

// --- Data items ---

// READDATA gives the item in both outputs of the running evaluation: its
// text in the string output and its number (when it has one) in the number
// output, so a statement reading into a variable of either kind finds it.
void fnReadData(Engine& e, Eval& ev) {
  CodeStream& c = e.code;
  uint32_t dataEnd = e.layout.mainStart;
  if (e.dataPointer < e.layout.dataStart || e.dataPointer >= dataEnd)
    fail("READDATA past the last data item");
  uint32_t saved = c.pos();
  c.seek(e.dataPointer);
  if (c.u8() == 2) {
    uint16_t len = c.u16();
    std::string text(len < 32768 ? len : 32767, '\0');
    c.bytes(text.data(), static_cast<uint32_t>(text.size()));
    c.skip(len - static_cast<int64_t>(text.size()));
    ev.giveStr(text);
    double v;
    bool numeric = tryDecimal(text, v);
    ev.pushStr(std::move(text));
    if (numeric) {
      ev.giveNum(v);
      ev.pushNum(v);
    }
    ev.isStr = !numeric;
  } else {
    double n;
    std::string s;
    if (argAny(e, n, s)) {
      ev.giveStr(s);
      double v;
      bool numeric = tryDecimal(s, v);
      ev.pushStr(std::move(s));
      if (numeric) {
        ev.giveNum(v);
        ev.pushNum(v);
      }
      ev.isStr = true;
    } else {
      ev.giveNum(n);
      ev.pushNum(n);
      ev.giveStr(generalText15(n));
      ev.pushStr(ev.givenStr);
      ev.isStr = false;
    }
  }
  e.dataPointer = c.pos();
  c.seek(saved);
}

// RESTORE offset: the data pointer moves to that offset from the data start.
void stmtRestore(Engine& e) {
  int64_t target = static_cast<int64_t>(e.layout.dataStart) + e.code.i32();
  e.dataPointer = (target < 0 || target > UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(target);
}

// --- Resources ---

void fnResourceTotal(Engine& e, Eval& ev) { ev.pushNum(e.layout.resourceCount); }

void fnResourceOffset(Engine& e, Eval& ev) {
  double n = argNum(e);
  double position = 0;
  if (n >= 0 && n < e.layout.resourceCount) {
    int32_t i = roundInt(n);  // may round up to the count itself
    if (static_cast<uint32_t>(i) < e.layout.resourceCount) position = e.layout.resourceTable[i];
  }
  ev.pushNum(position);
}

// EXTRACTRESOURCE position, file: the 4-byte length at the position and that
// many following bytes of the image, saved as the file.
void stmtExtractResource(Engine& e) {
  int64_t at = truncInt64(argNum(e));
  std::string name = hostPath(argStr(e), NameUse::Create);
  const std::vector<uint8_t>& img = e.image;
  if (at < 0 || at + 4 > static_cast<int64_t>(img.size())) fail("Stream read error");
  uint32_t len = static_cast<uint32_t>(img[at]) | static_cast<uint32_t>(img[at + 1]) << 8 |
                 static_cast<uint32_t>(img[at + 2]) << 16 | static_cast<uint32_t>(img[at + 3]) << 24;
  if (len > img.size() - static_cast<size_t>(at) - 4) fail("Stream read error");
  // Sandboxed runs write only inside their own directory.
  if (e.options.sandbox && name.find('/') != std::string::npos) return;
  std::FILE* f = name.find('\0') == std::string::npos ? std::fopen(name.c_str(), "wb") : nullptr;
  if (!f) fail("Cannot create file \"" + name + "\"");
  size_t written = len ? std::fwrite(img.data() + at + 4, 1, len, f) : 0;
  bool ok = std::fclose(f) == 0 && written == len;
  if (!ok) fail("Stream write error");
}

}  // namespace

void registerProgramFunctions(Dispatch& d) {
  d.bind(fn::CmdArgCount, fnCmdArgCount);
  d.bind(fn::CmdArg, fnCmdArg);
  d.bind(fn::HoldA, fnHoldA);
  d.bind(fn::HoldB, fnHoldB);
  d.bind(fn::ReadData, fnReadData);
  d.bind(fn::ResourceOffset, fnResourceOffset);
  d.bind(fn::ResourceTotal, fnResourceTotal);
  d.bind(sub::StoreA, stmtStoreA);
  d.bind(sub::StoreB, stmtStoreB);
  d.bind(sub::Restore, stmtRestore);
  d.bind(sub::ExtractResource, stmtExtractResource);
  d.bind(sub::SetCommand, stmtSetCommand);
}

}  // namespace bas
