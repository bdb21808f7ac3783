// Disassembler decoders for COLOR and LOCATE, whose operands depend on the
// marker bytes between their values.
#include "tools/disasm.h"

namespace bas {
namespace {

// COLOR: [marker fg [11 | marker bg]] | [11 bg]
bool color(Decoder& d) {
  int b;
  if (!d.byte(&b)) return false;
  if (b != kEndByte) {
    if (!d.expr() || !d.byte(&b)) return false;
    if (b == kEndByte) return true;
  }
  return d.expr();
}

// The tail after a column: 11, or a marker and the cursor size.
bool sizeTail(Decoder& d) {
  int b;
  if (!d.byte(&b)) return false;
  return b == kEndByte || d.expr();
}

// LOCATE: marker row (11 | 2 size | marker column tail) | 11 (11 size | marker column tail)
bool locate(Decoder& d) {
  int b;
  if (!d.byte(&b)) return false;
  if (b != kEndByte) {
    if (!d.expr() || !d.byte(&b)) return false;
    if (b == kEndByte) return true;
    if (b == 2) return d.expr();
    return d.expr() && sizeTail(d);
  }
  if (!d.byte(&b)) return false;
  if (b == kEndByte) return d.expr();
  return d.expr() && sizeTail(d);
}

const ShapeRegistration registrations[] = {
    {Shape::Color, color},
    {Shape::Locate, locate},
};

}  // namespace
}  // namespace bas
