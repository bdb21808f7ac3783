// Disassembler decoders for the variable, array and record statements and
// tokens, whose operands depend on the bytes they hold.
#include "tools/disasm.h"

namespace bas {
namespace {

// A bounds list: per dimension an expression, a byte (9 = a second bound
// follows), and a byte that ends the list when it is 11.
bool bounds(Decoder& d) {
  for (;;) {
    int sep, next;
    if (!d.expr() || !d.byte(&sep)) return false;
    if (sep == kBoundTo && !d.expr()) return false;
    if (!d.byte(&next)) return false;
    if (next == kEndByte) return true;
  }
}

// A variable reference; fixed strings carry a length expression after it.
bool refWithLength(Decoder& d) {
  int type = d.peekByte();
  return d.varRef() && (type != kFixType || d.expr());
}

bool dim(Decoder& d) {
  int form;
  if (!d.byte() || !d.byte(&form)) return false;
  if (form == 1) return refWithLength(d);
  if (form == 3) return bounds(d) && refWithLength(d);
  return true;
}

bool redim(Decoder& d) { return d.byte() && bounds(d) && d.byte() && refWithLength(d); }
bool letElem(Decoder& d) { return d.varRef() && d.subscripts() && d.expr(); }
bool sortArray(Decoder& d) {
  return d.varRef() && d.subscripts() && d.varRef() && d.subscripts() && d.expr();
}
bool elemToken(Decoder& d) {
  int type = d.peekByte();
  return d.varRef() && (type > 9 || d.subscripts());
}

bool arrayBound(Decoder& d) {
  int first;
  if (!d.byte(&first)) return false;
  bool ref = first == kByRef ? d.byte() && d.byte() : d.varRef();
  return ref && d.expr();
}

bool varPtr(Decoder& d) {
  int kind;
  if (!d.byte(&kind) || !d.word() || !d.byte()) return false;
  return kind == tok::Var || kind == tok::Local || d.subscripts();
}

bool varType(Decoder& d) {
  int form;
  if (!d.byte(&form)) return false;
  if (form == tok::Var) return d.word();
  if (form == tok::Elem) return d.word() && d.subscripts();
  if (form == kByRef) {
    int kind;
    return d.byte(&kind) && d.byte() && (kind == param::Variant || d.subscripts());
  }
  return true;
}

// ---- Records ----

bool isArrayField(int kind) { return kind >= 14 && kind <= 21; }

// Field kind, field number and, for array fields, their subscripts.
bool fieldRef(Decoder& d) {
  int kind;
  if (!d.byte(&kind) || !d.word()) return false;
  return !isArrayField(kind) || d.subscripts();
}

bool fieldDeclarations(Decoder& d) {
  for (;;) {
    int kind;
    if (!d.byte(&kind)) return false;
    if (kind == kEndByte) return true;
    if (kind == kFixType && !d.expr()) return false;
    if (kind == 0) {
      // an array field: bounds, element kind, array index; fixed text
      // elements (kind 21) carry their length
      int element;
      if (!bounds(d) || !d.byte(&element) || !d.word()) return false;
      if (element == 21 && !d.expr()) return false;
    }
  }
}

bool recStmt(Decoder& d) {
  int form;
  if (!d.byte(&form)) return false;
  if (form == kDeclareForm) {
    int shape;
    if (!d.byte() || !d.byte(&shape)) return false;
    bool target = shape == 1 ? d.word() : bounds(d) && d.word();
    return target && fieldDeclarations(d);
  }
  if (form == kAssignForm) return d.word() && fieldRef(d) && d.expr();
  return true;
}

bool letRecElem(Decoder& d) {
  int form;
  if (!d.byte(&form)) return false;
  if (form != kAssignForm) return true;
  return d.word() && d.subscripts() && fieldRef(d) && d.expr();
}

// The source of a record copy: a parameter slot, a record or an element.
bool copySource(Decoder& d) {
  int kind;
  if (!d.byte(&kind)) return false;
  if (kind == kByRef) return d.byte();
  if (kind == tok::Field) return d.word();
  return d.word() && d.subscripts();
}

bool recCopy(Decoder& d) { return d.byte() && d.word() && copySource(d); }
bool recElemCopy(Decoder& d) { return d.byte() && d.word() && d.subscripts() && copySource(d); }

bool fieldToken(Decoder& d) {
  int form;
  if (!d.word() || !d.byte(&form)) return false;
  return form != 1 || fieldRef(d);
}
bool elemFieldToken(Decoder& d) { return d.word() && d.subscripts() && fieldRef(d); }
bool recSizeToken(Decoder& d) {
  int form;
  if (!d.byte(&form) || !d.word()) return false;
  return form == tok::Field || d.subscripts();
}

const ShapeRegistration registrations[] = {
    {Shape::Dim, dim},
    {Shape::Redim, redim},
    {Shape::LetElem, letElem},
    {Shape::SortArray, sortArray},
    {Shape::ElemToken, elemToken},
    {Shape::ArrayBound, arrayBound},
    {Shape::VarPtr, varPtr},
    {Shape::VarType, varType},
    {Shape::RecStmt, recStmt},
    {Shape::LetRecElem, letRecElem},
    {Shape::RecCopy, recCopy},
    {Shape::RecElemCopy, recElemCopy},
    {Shape::FieldToken, fieldToken},
    {Shape::ElemFieldToken, elemFieldToken},
    {Shape::RecSizeToken, recSizeToken},
};

}  // namespace
}  // namespace bas
