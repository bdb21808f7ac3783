// Disassembler decoders for object members: the member statements and
// tokens on object variables and array elements, and the object branches of
// LETPARAM and tokParam. The member code is printed by name ("form.Caption")
// and its operands are decoded from the member row's shape.
#include "engine/codes.h"
#include "objects/members.h"
#include "tools/disasm.h"

namespace bas {

namespace {

// Reference kind, class code, then a slot byte, an array and subscripts, or
// a 16-bit object number; `classFirst` reads the class code first.
bool objectArgument(Decoder& d, bool classFirst) {
  int kind;
  if (classFirst ? !(d.byte() && d.byte(&kind)) : !(d.byte(&kind) && d.byte())) return false;
  if (kind == tok::Param) return d.byte();
  if (kind == tok::ElemMember) return d.word() && d.subscripts();
  return d.word();
}

bool rectangle(Decoder& d) {
  int kind;
  if (!d.byte() || !d.byte(&kind)) return false;
  return kind == tok::Param ? d.byte() : d.word();
}

bool windowShape(Decoder& d) {
  int source;
  if (!d.byte(&source)) return false;
  if (source == kTagResource ? !d.byte() : !d.expr()) return false;
  return d.expr();
}

}  // namespace

bool memberOperands(Decoder& d, int cls, bool expr) {
  int code = d.peekByte();
  if (code < 0) return false;
  const MemberRow* row = findMember(cls, code, expr);
  if (!row) return d.byte();  // a member the class lacks: nothing follows
  d.skipByte();
  d.text(memberName(cls, code, expr));
  for (const char* s = row->shape; *s; ++s) {
    bool ok;
    switch (*s) {
      case 'A': ok = objectArgument(d, false); break;
      case 'a': ok = objectArgument(d, true); break;
      case 'R': ok = rectangle(d); break;
      case 'W': ok = windowShape(d); break;
      default: {
        char one[2] = {*s, 0};
        ok = d.shape(one);
      }
    }
    if (!ok) return false;
  }
  return true;
}

namespace {

int classAt(Decoder& d) { return d.peekByte(); }

bool objectStatement(Decoder& d) {
  int cls = classAt(d);
  return d.varRef() && memberOperands(d, cls, d.inExpression());
}

bool objectElement(Decoder& d) {
  int cls = classAt(d);
  return d.varRef() && d.subscripts() && memberOperands(d, cls, d.inExpression());
}

const ShapeRegistration registrations[] = {
    {Shape::ObjMember, objectStatement},
    {Shape::ObjElemMember, objectElement},
};

}  // namespace
}  // namespace bas
