// The code tables and the handler tables built from them: every row run by
// a handler is bound exactly once, nothing else is bound, and every named
// shape has its decoder.
#include <gtest/gtest.h>

#include <string>

#include "engine/codes.h"
#include "engine/dispatch.h"

namespace bas {
namespace {

struct Family {
  const char* name;
  const CodeInfo* rows;
  size_t size;
  const uint8_t* bound;
  const void* const* handlers;
};

std::vector<Family> families(const Dispatch& d) {
  return {
      {"opcode", kOpcodes.data(), kOpcodes.size(), d.opBound, reinterpret_cast<const void* const*>(d.op)},
      {"sub-opcode", kSubOpcodes.data(), kSubOpcodes.size(), d.subBound,
       reinterpret_cast<const void* const*>(d.sub)},
      {"token", kTokens.data(), kTokens.size(), d.tokBound, reinterpret_cast<const void* const*>(d.tok)},
      {"function", kFunctions.data(), kFunctions.size(), d.fnBound, reinterpret_cast<const void* const*>(d.fn)},
  };
}

std::string where(const Family& f, size_t code) {
  return std::string(f.name) + " " + std::to_string(code) + " (" + (f.rows[code].name ? f.rows[code].name : "no row") +
         ")";
}

TEST(CodeTables, HandlerRowsAreBoundExactlyOnce) {
  Dispatch d = buildDispatch();
  for (const Family& f : families(d))
    for (size_t code = 0; code < f.size; ++code) {
      const CodeInfo& row = f.rows[code];
      bool handler = row.name && row.runner == Runner::Handler;
      EXPECT_EQ(f.bound[code], handler ? 1 : 0) << where(f, code);
      EXPECT_EQ(f.handlers[code] != nullptr, handler) << where(f, code);
    }
}

TEST(CodeTables, NamedShapesHaveDecoders) {
  Dispatch d = buildDispatch();
  for (const Family& f : families(d))
    for (size_t code = 0; code < f.size; ++code) {
      const CodeInfo& row = f.rows[code];
      if (!row.name) continue;
      bool star = std::string(row.shape) == "*";
      // A later piece of the engine brings the decoder with its handler.
      if (star && row.runner == Runner::Later) continue;
      // Every named shape has its decoder (engine/operands.cpp).
      EXPECT_EQ(star, row.decoder != Shape::None) << where(f, code);
    }
}

TEST(CodeTables, NamesAndAliasesFindTheirCodes) {
  EXPECT_EQ(opcodeByName("LETELEM"), op::LetElem);
  EXPECT_EQ(opcodeByName("(group)"), -1);  // written as its sub-opcode's name
  EXPECT_EQ(subOpcodeByName("PRINT"), sub::Print);
  EXPECT_EQ(tokenByName("tokCallListAt"), tok::CallListAt);
  EXPECT_EQ(functionByName("CHR"), fn::Chr);
  EXPECT_EQ(subOpcodeByName("NOSUCH"), -1);
  for (size_t code = 0; code < kTokens.size(); ++code)
    if (kTokens[code].alias[0]) {
      EXPECT_EQ(tokenByAlias(kTokens[code].alias), static_cast<int>(code));
    }
  EXPECT_EQ(tokenByAlias("tokAdd"), -1);
}

}  // namespace
}  // namespace bas
