// The assembler checks the operands of every statement and function written
// by name against the shapes of the code tables, reports every error of a
// source in line order, and warns when there is no .main.
#include <gtest/gtest.h>

#include "tools/asm.h"

namespace {

TEST(AssemblerChecks, OperandErrorsNameTheLineAndColumn) {
  const std::pair<const char*, const char*> cases[] = {
      {".main\n  PRINT {\"hi\"}\n", "src:2:3: PRINT: missing operand; it takes an expression { }, a byte"},
      {".main\n  LET int:0\n", "src:2:3: LET: missing operand; it takes a variable type:index, an expression { }"},
      {".main\n  FOR 1 int:0 {1} {3} >done\ndone:\n",
       "src:2:3: FOR: missing operand; it takes a byte, a variable type:index, an expression { }, an expression { }, "
       "an expression { }, a jump >label"},
      {".main\n  PRINT {MID {\"abc\"} {2}} 1\n",
       "src:2:10: MID: missing operand; it takes an expression { }, an expression { }, an expression { }"},
      {".main\n  PRINT {LEN {\"a\"} {\"b\"}} 1\n", "src:2:20: LEN: extra operand; it takes an expression { }"},
      {".main\n  CLS 1\n", "src:2:7: CLS: extra operand; it takes no operands"},
      {".main\n  PRINT {\"a\"} 1 1\n", "src:2:17: PRINT: extra operand; it takes an expression { }, a byte"},
      {".main\n  COLOR 1 {2}\n", "src:2:3: COLOR: missing operand; it takes foreground and background, each optional"},
      // every error, in line order
      {".main\n  PRINT {\"a\"}\n  FROB\n  GOTO >nowhere\n",
       "src:2:3: PRINT: missing operand; it takes an expression { }, a byte\n"
       "src:3:3: unknown statement or item 'FROB'\n"
       "src:4:8: undefined label 'nowhere'"},
  };
  for (const auto& [src, message] : cases) {
    bas::AsmResult r = bas::assemble(src, "src");
    EXPECT_FALSE(r.ok) << src;
    EXPECT_EQ(r.error, message) << src;
  }
}

TEST(AssemblerChecks, WhatStaysAllowed) {
  const char* const cases[] = {
      ".main\n  0 2 {\"a\"}\n",                              // raw items are never checked
      ".main\n  x:0002 {\"a\"}\n",                           // nor raw bytes
      ".proc p\n  ENDPROC\n.endproc\n.main\n  CALL 0 @p 33\n",  // the continuation marker after a call
      ".data\nfirst: .text \"12\"\n       .expr {2.5}\n.enddata\n.main\n  RESTORE %first\n",  // label before .text
      ".main\n  PRINT {var int:0 tokFunc b:14 {\"a\"}} 1\n",  // a function by its token
      ".main\n  PRINT {FORMAT {\"%d\"} b:1 {5} none} 1\n",
      ".main\n  PRINT {RND none} 1\n  PRINT {RND b:1 {6}} 1\n",
  };
  for (const char* src : cases) {
    bas::AsmResult r = bas::assemble(src, "src");
    EXPECT_TRUE(r.ok) << src << "\n" << r.error;
    EXPECT_TRUE(r.warnings.empty()) << src;
  }
}

TEST(AssemblerChecks, ErrorsStopAtALimit) {
  std::string src = ".main\n";
  for (int i = 0; i < 30; ++i) src += "  FROB\n";
  bas::AsmResult r = bas::assemble(src, "src");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 20);
  EXPECT_NE(r.error.find("src: 10 more errors"), std::string::npos);
}

TEST(AssemblerChecks, WarnsWithoutMain) {
  bas::AsmResult r = bas::assemble("x:0A\n", "src");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(r.warnings[0].rfind("src:1:1: warning: no .main", 0), 0u);
}

}  // namespace
