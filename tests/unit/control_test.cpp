// Control flow and calls seen from inside the engine: the stacks and the
// call level are back in balance after calls and loops end, the parameter
// areas grow as calls go deeper, and limits end the program with a message.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "tools/asm.h"

namespace {

struct Outcome {
  int exitCode;
  std::string err;
};

Outcome runSource(bas::Engine& e, const std::string& source) {
  bas::AsmResult r = bas::assemble(source, "test");
  EXPECT_TRUE(r.ok) << r.error;
  testing::internal::CaptureStderr();
  int code = e.runProgram(r.image, {"test"});
  return {code, testing::internal::GetCapturedStderr()};
}

// A procedure that calls itself while its parameter is above 0.
const char* kDown = R"(
.proc down
  IF {param b:5 b:0} >done
  CALL 1 @down 5 {param b:5 b:0 1 -}
done:
  ENDPROC
.endproc
)";

TEST(Control, StacksAreBalancedWhenCallsAndLoopsEnd) {
  const std::string programs[] = {
      std::string(kDown) + ".main\n CALL 1 @down 5 {30}\n",
      std::string(kDown) + ".main\n CALLAT 1 {1} 5 {3}\n",
      std::string(kDown) + ".main\n CALLLIST 0 @down 1 {1} 1 {\"a\"} none\n",
      std::string(kDown) + ".main\n CALLLISTAT 0 {1} none\n",
      ".proc f\n SETRESULT {1}\n EXITPROC\n.endproc\n.main\n SETRESULT {tokCall b:3 b:0 @f tokCallList b:3 b:0 @f none +}\n",
      ".main\n GOSUB >s\n GOSUB >s\n END\ns:\n RETURN\n",
      ".main\n FOR 1 int:0 {1} {3} {1} >e\nb:\n FOR 1 int:1 {1} {2} {1} >e2\nb2:\n NEXT >b2\ne2:\n NEXT >b\ne:\n",
      ".main\n SELECT 0 {1}\n SELECT 1 {\"a\"}\n ENDSELECT\n ENDSELECT\n ENDSELECT\n",
  };
  for (const std::string& src : programs) {
    bas::Engine e;
    Outcome o = runSource(e, src);
    EXPECT_EQ(o.exitCode, 0) << src << o.err;
    EXPECT_EQ(e.control.callLevel, 0) << src;
    EXPECT_TRUE(e.control.callStack.empty()) << src;
    EXPECT_TRUE(e.control.loops.empty()) << src;
    EXPECT_EQ(e.control.gosubDepth, 0) << src;
    EXPECT_EQ(e.control.selectLevel, 0) << src;
  }
}

// The areas start with 50 slots and grow by 12 whenever a call enters a
// level whose next level would not fit: level 4 needs 55 slots (62), level
// 5 needs 66 (74).
TEST(Control, ParameterAreasGrowByTwelve) {
  bas::Engine e;
  EXPECT_EQ(e.control.numParams.size(), 50u);
  Outcome o = runSource(e, std::string(kDown) + ".main\n CALL 1 @down 5 {4}\n");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(e.control.numParams.size(), 74u);
  EXPECT_EQ(e.control.strParams.size(), 74u);
  EXPECT_EQ(e.control.refParams.size(), 74u);
}

std::string listCall(int items) {
  std::string s = ".proc p\n ENDPROC\n.endproc\n.main\n CALLLIST 0 @p";
  for (int i = 0; i < items; ++i) s += " 1 {\"x\"}";
  return s + " none\n";
}

TEST(Control, LimitsEndTheProgramWithAMessage) {
  const std::pair<std::string, const char*> cases[] = {
      {std::string(kDown) + ".main\n CALL 1 @down 5 {1000000}\n", "Stack overflow"},
      {".proc f\n SETRESULT {tokCall b:3 b:0 @f}\n ENDPROC\n.endproc\n.main\n PRINT {tokCall b:3 b:0 @f} 1\n",
       "Stack overflow"},
      {listCall(256), "Too many string arguments in a list call"},
      {".main\nagain:\n GOSUB >again\n", "GOSUB stack overflow"},
      {".main\n RETURN\n SETRESULT {1}\n", "RETURN without GOSUB"},
      {".main\n NEXT d:0\n", "NEXT without FOR"},
      {".main\n SELECT 200 {1}\n", "SELECT level 200 out of range"},
      // A string parameter read in the main code: level 0's slots lie before the area.
      {".main\n SETRESULT {param b:0 b:0}\n", "List index out of bounds (-11)"},
      {".main\n SETRESULT {CALLARGSTR {-1}}\n", "List index out of bounds (-1)"},
  };
  for (const auto& [src, message] : cases) {
    bas::Engine e;
    Outcome o = runSource(e, src);
    EXPECT_EQ(o.exitCode, 1) << src;
    EXPECT_NE(o.err.find(message), std::string::npos) << src << "\nstderr: " << o.err;
  }
}

TEST(Control, ListCallTakes255ArgumentsOfEachKind) {
  bas::Engine e;
  Outcome o = runSource(e, listCall(255));
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(e.control.listStrCount, 255);
  EXPECT_EQ(e.control.listStr[255], "x");
}

// Numbers read outside the areas are 0: parameters of the main code, and
// slots far beyond the deepest call.
TEST(Control, NumbersOutsideTheAreasReadZero) {
  bas::Engine e;
  Outcome o = runSource(e, ".main\n SETRESULT {param b:7 b:3 CALLARGNUM {100000} +}\n");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(e.fnNum, 0);
}

// An error deep inside calls leaves the stacks where it struck; a mark taken
// before brings them back.
TEST(Control, AMarkRestoresTheStacksAfterAnError) {
  bas::Engine e;
  bas::ControlMark mark = bas::markControl(e);
  Outcome o = runSource(e, std::string(kDown) +
                               ".proc bad\n GOSUB >g\ng:\n FOR 1 int:0 {1} {2} {1} >x\n CALL 0 @bad\nx:\n ENDPROC\n"
                               ".endproc\n.main\n CALL 0 @bad\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_GT(e.control.callLevel, 100);
  EXPECT_GT(e.control.loops.size(), 100u);
  bas::restoreControl(e, mark);
  EXPECT_EQ(e.control.callLevel, 0);
  EXPECT_TRUE(e.control.callStack.empty());
  EXPECT_TRUE(e.control.loops.empty());
  EXPECT_EQ(e.control.gosubDepth, 0);
}

TEST(Control, AnEngineAfterAStackOverflowStartsClean) {
  {
    bas::Engine deep;
    EXPECT_EQ(runSource(deep, std::string(kDown) + ".main\n CALL 1 @down 5 {1000000}\n").exitCode, 1);
    EXPECT_GT(deep.control.callLevel, 0);
  }
  bas::Engine fresh;
  Outcome o = runSource(fresh, std::string(kDown) + ".main\n CALL 1 @down 5 {10}\n");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(fresh.control.callLevel, 0);
}

}  // namespace
