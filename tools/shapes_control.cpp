// Disassembler decoders for the call statements and tokens, CASE, LETPARAM
// and tokParam, whose operands depend on the bytes they hold.
#include "tools/disasm.h"

namespace bas {
namespace {

// One argument of a fixed-list call: a kind byte, then a reference (16-bit
// value, then a slot byte for -1, or a form byte and maybe subscripts) or an
// expression.
bool argument(Decoder& d) {
  int kind;
  if (!d.byte(&kind)) return false;
  if (kind != param::Variant && kind < param::FirstArray) return d.expr();
  int v;
  if (!d.word(&v)) return false;
  if (static_cast<int16_t>(v) == -1) return d.byte();
  if (kind != param::Variant && kind < param::Record) return true;
  int form;
  if (!d.byte(&form)) return false;
  if (isElementForm(form)) return d.subscripts();
  return true;
}

bool arguments(Decoder& d, int count) {
  for (int i = 0; i < count; ++i)
    if (!argument(d)) return false;
  return true;
}

bool callStmt(Decoder& d) {
  int n;
  return d.byte(&n) && d.position() && arguments(d, n);
}
bool callAtStmt(Decoder& d) {
  int n;
  return d.byte(&n) && d.expr() && arguments(d, n);
}

// The call tokens: a result kind byte; kinds other than 0 and 2 to 9 end
// the token there.
bool isCallKind(int r) { return r == 0 || (r >= 2 && r <= 9); }
bool callToken(Decoder& d) {
  int r, n;
  if (!d.byte(&r)) return false;
  if (!isCallKind(r)) return true;
  return d.byte(&n) && d.position() && arguments(d, n);
}
bool callAtToken(Decoder& d) {
  int r, n;
  if (!d.byte(&r)) return false;
  if (!isCallKind(r)) return true;
  return d.byte(&n) && d.expr() && arguments(d, n);
}
bool callListToken(Decoder& d) {
  int r;
  if (!d.byte(&r)) return false;
  if (!isCallKind(r)) return true;
  return d.shape("bPL");
}
bool callListAtToken(Decoder& d) {
  int r;
  if (!d.byte(&r)) return false;
  if (!isCallKind(r)) return true;
  return d.shape("bEL");
}

// CASE: items until the count of expressions is reached (a range counts
// two and has a separator byte), then the jump to the next branch.
bool caseStmt(Decoder& d) {
  int count;
  if (!d.byte(&count)) return false;
  for (int done = 0; done < count;) {
    int kind;
    if (!d.byte(&kind) || !d.expr()) return false;
    if (kind == 2 || kind == 19) {
      done += 1;
    } else {
      if (!d.byte() || !d.expr()) return false;
      done += 2;
    }
  }
  return d.jump();
}

// A record field: field type, 16-bit field number, subscripts for the array
// field types 14 to 21.
bool field(Decoder& d) {
  int type;
  if (!d.byte(&type) || !d.word()) return false;
  return (type >= 14 && type <= 21) ? d.subscripts() : true;
}

bool letParam(Decoder& d) {
  int kind;
  if (!d.byte(&kind)) return false;
  if (kind == param::FixedArray) return true;
  if (!d.byte()) return false;  // slot
  if (kind <= param::LastNumber || kind == param::Variant) return d.expr();
  if (param::isArray(kind)) return d.subscripts() && d.expr();
  if (kind == param::Record) {
    int form;
    if (!d.byte() || !d.byte(&form)) return false;
    return form != kAssignForm || (field(d) && d.expr());
  }
  return memberOperands(d, kind, false);  // a member of an object parameter
}

bool param(Decoder& d) {
  int kind;
  if (!d.byte(&kind) || !d.byte()) return false;
  if (kind <= param::LastNumber) return true;
  if (kind == param::Variant) return true;
  if (param::isArray(kind) && kind != param::FixedArray) return d.subscripts();
  if (kind == param::Record) {
    int form;
    if (!d.byte(&form)) return false;
    if (form == tok::RecSize) return true;
    if (form == tok::RecAddr) return d.byte();
    return form != tok::Field || field(d);
  }
  return memberOperands(d, kind, true);  // a member of an object parameter
}

const ShapeRegistration registrations[] = {
    {Shape::Call, callStmt},
    {Shape::CallAt, callAtStmt},
    {Shape::CallList, [](Decoder& d) { return d.shape("bPL"); }},
    {Shape::CallListAt, [](Decoder& d) { return d.shape("bEL"); }},
    {Shape::Case, caseStmt},
    {Shape::LetParam, letParam},
    {Shape::ParamToken, param},
    {Shape::CallToken, callToken},
    {Shape::CallAtToken, callAtToken},
    {Shape::CallListToken, callListToken},
    {Shape::CallListAtToken, callListAtToken},
};

}  // namespace
}  // namespace bas
