// Disassembler decoders for COLOR and LOCATE, whose operands depend on the
// marker bytes between their values.
#include "tools/disasm.h"

namespace bas {
namespace {

constexpr int kEnd = 11;

// COLOR: [marker fg [11 | marker bg]] | [11 bg]
bool color(Decoder& d) {
  int b;
  if (!d.byte(&b)) return false;
  if (b != kEnd) {
    if (!d.expr() || !d.byte(&b)) return false;
    if (b == kEnd) return true;
  }
  return d.expr();
}

// The tail after a column: 11, or a marker and the cursor size.
bool sizeTail(Decoder& d) {
  int b;
  if (!d.byte(&b)) return false;
  return b == kEnd || d.expr();
}

// LOCATE: marker row (11 | 2 size | marker column tail) | 11 (11 size | marker column tail)
bool locate(Decoder& d) {
  int b;
  if (!d.byte(&b)) return false;
  if (b != kEnd) {
    if (!d.expr() || !d.byte(&b)) return false;
    if (b == kEnd) return true;
    if (b == 2) return d.expr();
    return d.expr() && sizeTail(d);
  }
  if (!d.byte(&b)) return false;
  if (b == kEnd) return d.expr();
  return d.expr() && sizeTail(d);
}

const ShapeRegistration registrations[] = {
    {"COLOR", color},
    {"LOCATE", locate},
};

}  // namespace
}  // namespace bas
