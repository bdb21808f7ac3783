/*
 * Builds the handler tables by calling each module's register function in turn; dispatch() keeps
 * one shared table for engines that bring none of their own.
 */
#include "engine/dispatch.h"

namespace bas {

Dispatch buildDispatch() {
  Dispatch d;
  registerStores(d);
  registerControl(d);
  registerRecords(d);
  registerPrint(d);
  registerConsole(d);
  registerSystem(d);
  registerStringFunctions(d);
  registerNumberFunctions(d);
  registerProgramFunctions(d);
  registerFunctionCalls(d);
  registerLibraries(d);
  registerExternalCalls(d);
  registerCallbacks(d);
  registerWindowSystem(d);
  registerObjects(d);
  return d;
}

const Dispatch& dispatch() {
  // A function-local static, built once on first call.
  static const Dispatch table = buildDispatch();
  return table;
}

}  // namespace bas
