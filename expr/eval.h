// The postfix expression evaluator.
#pragma once
#include <string>

#include "engine/errors.h"

namespace bas {

class Engine;

// The state of one evaluation: two stacks of 8 values and the kind flag.
struct Eval {
  static constexpr int kDepth = 8;
  double num[kDepth];
  int nc = 0;
  std::string str[kDepth];
  int sc = 0;
  bool isStr = true;  // kind of the value most recently pushed or produced
  double* numOut;
  std::string* strOut;

  void pushNum(double v) {
    if (nc >= kDepth) overflow();
    num[nc++] = v;
    isStr = false;
  }
  void pushStr(std::string v) {
    if (sc >= kDepth) overflow();
    str[sc++] = std::move(v);
    isStr = true;
  }
  double& topNum() { return num[nc > 0 ? nc - 1 : 0]; }
  std::string& topStr() { return str[sc > 0 ? sc - 1 : 0]; }

  [[noreturn]] static void overflow() { fail("Expression too complex"); }
};

// Evaluates one expression at the code position, through its end token.
// Returns 1 for a string result (in strOut), 0 for a number (in numOut).
// Both outputs are cleared on entry.
int evaluate(Engine& e, double& numOut, std::string& strOut);

// Argument helpers for statements, functions and members: evaluate into the
// engine's result registers and take the value of the wanted kind.
double evalNum(Engine& e);
std::string evalStr(Engine& e);
// Evaluates and returns the kind (1 string), leaving the value in the registers.
int evalAny(Engine& e);

// The modular inverse searches through up to `modulus` candidates. Under a
// statement budget (sandboxed runs) the search counts one statement per
// 4,096 candidates, and a search the budget cannot pay for ends the run as
// the budget does, so a long search is not taken for a hang.
void chargeModInverse(Engine& e, double modulus);

}  // namespace bas
