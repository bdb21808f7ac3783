#include "interp/records.h"

#include "engine/dispatch.h"
#include "engine/engine.h"

namespace bas {

void pushRecordField(Engine&, Eval&, int64_t) {}
void assignRecordField(Engine&, int64_t) {}
double recordSize(Engine&, int64_t) { return 0; }
double recordAddress(Engine&, int64_t) { return 0; }
int64_t recordElement(Engine&, int) { return 0; }

void registerRecords(Dispatch&) {}

}  // namespace bas
