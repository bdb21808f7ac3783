// Control flow state: call level, call stack, loop stack, GOSUB stack,
// selection levels, parameter areas and the argument lists of list calls.
#pragma once

namespace bas {

struct ControlState {
  // Set by a handler that ends the running activation (ENDPROC, EXITPROC,
  // LEAVE); the statement loop clears it and returns.
  bool leaving = false;
};

}  // namespace bas
