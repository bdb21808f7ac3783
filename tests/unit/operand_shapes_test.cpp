// One decoder per operand shape: the decoder that the disassembler and the
// compiled forms use reads exactly the bytes the handler reads. Every test
// program runs (in a sandboxed child, through the token reader and the
// handlers) with instrumented handler tables: before each handler runs, the
// shared decoder reads its operands; when the handler returns, the code
// position must be where the decoder stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "engine/operands.h"
#include "tests/unit/sandboxed_child.h"
#include "tools/asm.h"

namespace bas {
namespace {

namespace fs = std::filesystem;

const Dispatch* gReal = nullptr;
FILE* gLog = nullptr;

// Handlers that move the code position by design: jumps, returns and the
// statements that end an activation or the program.
bool movesByDesign(const CodeInfo* table, int code) {
  if (table == kOpcodes.data()) return code == op::EndProc || code == op::Leave;
  if (table == kSubOpcodes.data())
    return std::strchr(table[code].shape, 'J') || code == sub::Case || code == sub::Return ||
           code == sub::ExitProc || code == sub::End;
  return false;
}

template <class Handler>
void checked(Engine& e, const CodeInfo* table, int code, Handler&& handler) {
  const CodeInfo& row = table[code];
  const char* name = row.name ? row.name : "?";
  uint32_t start = e.code.pos();
  ByteReader r(e.code.data(), e.code.size(), start);
  bool decoded = r.operands(row);
  handler();
  if (movesByDesign(table, code)) return;
  // A call followed by the continuation marker runs the code after it.
  if (decoded && r.pos() < e.code.size() && e.code.data()[r.pos()] == kContinuation) return;
  if (!decoded)
    std::fprintf(gLog, "%s at %u: the decoder refuses the operands\n", name, start);
  else if (e.code.pos() != r.pos())
    std::fprintf(gLog, "%s at %u: the handler ends at %u, the decoder at %u\n", name, start, e.code.pos(), r.pos());
}

template <size_t C>
void opChecked(Engine& e) { checked(e, kOpcodes.data(), C, [&] { gReal->op[C](e); }); }
template <size_t C>
void subChecked(Engine& e) { checked(e, kSubOpcodes.data(), C, [&] { gReal->sub[C](e); }); }
template <size_t C>
void tokChecked(Engine& e, Eval& ev) { checked(e, kTokens.data(), C, [&] { gReal->tok[C](e, ev); }); }
template <size_t C>
void fnChecked(Engine& e, Eval& ev) { checked(e, kFunctions.data(), C, [&] { gReal->fn[C](e, ev); }); }

template <size_t... C>
void wrapOps(Dispatch& d, std::index_sequence<C...>) { ((d.op[C] = gReal->op[C] ? opChecked<C> : nullptr), ...); }
template <size_t... C>
void wrapSubs(Dispatch& d, std::index_sequence<C...>) { ((d.sub[C] = gReal->sub[C] ? subChecked<C> : nullptr), ...); }
template <size_t... C>
void wrapTokens(Dispatch& d, std::index_sequence<C...>) { ((d.tok[C] = gReal->tok[C] ? tokChecked<C> : nullptr), ...); }
template <size_t... C>
void wrapFunctions(Dispatch& d, std::index_sequence<C...>) { ((d.fn[C] = gReal->fn[C] ? fnChecked<C> : nullptr), ...); }

Dispatch instrumented() {
  gReal = &dispatch();
  Dispatch d = *gReal;
  wrapOps(d, std::make_index_sequence<kOpcodeLimit>());
  wrapSubs(d, std::make_index_sequence<kSubOpcodeLimit>());
  wrapTokens(d, std::make_index_sequence<kTokenLimit>());
  wrapFunctions(d, std::make_index_sequence<kFunctionLimit>());
  return d;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the image in a child; returns what the checks wrote.
std::string findings(const std::vector<uint8_t>& img, const Dispatch& handlers, const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir / "work", ec);
  fs::create_directories(dir / "work");
  std::string log = (dir / "log").string();
  bas::test::runSandboxedChild((dir / "work").string(), "", 10, [&] {
    gLog = std::fopen(log.c_str(), "w");
    if (!gLog) return 98;
    EngineOptions opts = bas::test::sandboxedOptions();
    opts.compile = false;
    opts.handlers = &handlers;
    Engine engine(opts);
    engine.runProgram(img, {"operands"});
    std::fclose(gLog);
    return 0;
  });
  return readFile(log);
}

TEST(OperandShapes, EveryHandlerReadsWhatItsDecoderReads) {
  char tmpl[] = "/tmp/basoperands-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  Dispatch handlers = instrumented();
  int programs = 0;
  for (const auto& entry : fs::recursive_directory_iterator(BASRT_TESTS_DIR "/programs")) {
    if (entry.path().extension() != ".basm") continue;
    AsmResult r = assemble(readFile(entry.path()), entry.path().string());
    if (!r.ok) continue;
    ++programs;
    std::string found = findings(r.image, handlers, dir);
    EXPECT_EQ(found, "") << entry.path().lexically_relative(BASRT_TESTS_DIR).string();
  }
  EXPECT_GT(programs, 50);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace bas
