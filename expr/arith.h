// The numeric operators of expressions, shared by the evaluator and by
// compiled expressions so both raise the same faults.
#pragma once
#include <cmath>
#include <cstdint>

namespace bas {

// Arithmetic faults are reported as the processor would raise them: an
// infinite result from finite operands overflows, a NaN from non-NaN
// operands is an invalid operation. The finite case stays inline.
double checkedFault(double r, double a, double b);
inline double checked(double r, double a, double b) {
  return std::isfinite(r) ? r : checkedFault(r, a, b);
}

// A two-operand numeric operator (tokens And .. ModInv, IntDiv): a op b.
double applyBinary(uint8_t tok, double a, double b);
// A numeric comparison (tokens Eq .. Le): -1 for true, 0 for false; a NaN
// operand is an invalid operation.
double compareNumbers(uint8_t tok, double a, double b);
// The outcome of a comparison result c (<0, 0, >0) for comparison token t.
bool relation(uint8_t t, int c);

}  // namespace bas
