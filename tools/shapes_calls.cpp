// Disassembler decoders for the external calls: LIBCALL, LIBCALLB and
// tokExtCall. Their names are counted texts; the argument count byte gives
// 0 to 200 arguments, or 255 - count for counts above 200; each argument is
// a kind byte and an expression (kinds below 30) or a 16-bit object number
// (-1 followed by a parameter slot byte).
#include "tools/disasm.h"

namespace bas {
namespace {

bool externalArguments(Decoder& d, int count) {
  int n = count > 200 ? 255 - count : count;
  for (int i = 0; i < n; ++i) {
    int kind, number;
    if (!d.byte(&kind)) return false;
    if (kind < param::FirstClass) {
      if (!d.expr()) return false;
    } else {
      if (!d.word(&number)) return false;
      if (static_cast<int16_t>(number) == -1 && !d.byte()) return false;
    }
  }
  return true;
}

bool externalCall(Decoder& d, bool resultType) {
  int count;
  if (!d.countedText() || !d.countedText() || !d.byte(&count)) return false;
  if (resultType && !d.byte()) return false;
  return externalArguments(d, count);
}

const ShapeRegistration registrations[] = {
    {Shape::LibCall, [](Decoder& d) { return externalCall(d, false); }},
    {Shape::LibCallB, [](Decoder& d) { return externalCall(d, true); }},
    {Shape::ExtCallToken, [](Decoder& d) { return d.byte() && externalCall(d, true); }},
};

}  // namespace
}  // namespace bas
