// The entry points of the object runtime in the statement loop and the
// evaluator: member statements and expressions on object variables and
// array elements (opcodes and tokens 8 and 29), and DIM of class codes.
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "objects/members.h"

namespace bas {

void registerMessages(Dispatch& d);  // objects/messages.cpp

namespace {

// Opcode 8: class code, 16-bit object number, member code.
void stmtObject(Engine& e) {
  CodeStream& c = e.code;
  uint8_t cls = c.u8();
  int16_t number = c.i16();
  memberStatement(e, cls, number, c.u8());
}

// Opcode 29: class code, 16-bit array, subscripts, member code.
void stmtObjectElement(Engine& e) {
  CodeStream& c = e.code;
  uint8_t cls = c.u8();
  int16_t array = c.i16();
  int64_t number = resolveElement(e, cls, array);
  memberStatement(e, cls, number, c.u8());
}

void tokObject(Engine& e, Eval& ev) {
  CodeStream& c = e.code;
  uint8_t cls = c.u8();
  int16_t number = c.i16();
  memberExpression(e, ev, cls, number, c.u8());
}

void tokObjectElement(Engine& e, Eval& ev) {
  CodeStream& c = e.code;
  uint8_t cls = c.u8();
  int16_t array = c.i16();
  int64_t number = resolveElement(e, cls, array);
  memberExpression(e, ev, cls, number, c.u8());
}

}  // namespace

void registerObjects(Dispatch& d) {
  d.bind(op::ObjStmt, stmtObject);
  d.bind(op::ObjElemStmt, stmtObjectElement);
  d.bind(tok::Member, tokObject);
  d.bind(tok::ElemMember, tokObjectElement);
  d.dimObject = dimObject;
  d.dimObjectArray = dimObjectArray;
  registerMessages(d);
}

}  // namespace bas
