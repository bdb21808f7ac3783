// Control flow state: call level, call stack, loop stack, GOSUB stack,
// selection levels, parameter areas and the argument lists of list calls.
#pragma once

namespace bas {

struct ControlState {
  // Nesting depth of running procedures: 0 in the main code.
  int callLevel = 0;
  // Set by a handler that ends the running activation (ENDPROC, EXITPROC,
  // LEAVE); the statement loop clears it and returns.
  bool leaving = false;
};

}  // namespace bas
