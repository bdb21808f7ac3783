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
  // A value a function hands to the output of the other kind on purpose: a
  // data item or an input line that reads as a number gives that number as
  // well as its text, and a numeric data item its text as well.
  bool numGiven = false, strGiven = false;
  double givenNum = 0;
  std::string givenStr;

  void giveNum(double v) {
    givenNum = v;
    numGiven = true;
  }
  void giveStr(std::string s) {
    givenStr = std::move(s);
    strGiven = true;
  }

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
// The output of the other kind is 0 or empty (a value of the wrong kind is
// never converted) unless a function gave it on purpose (Eval::giveNum).
// Both outputs are written when the evaluation ends: the arguments of the
// expression's functions are evaluated into the same registers meanwhile.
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
