#include "engine/operands.h"

#include <cstring>

#include "objects/members.h"

namespace bas {

// ---- Letters and composite fields ----

bool OperandReader::optional() {
  if (peekByte() == kEndByte) return byte();
  return byte() && expr();
}

bool OperandReader::valueList() {
  for (;;) {
    int marker;
    if (!byte(&marker)) return false;
    if (marker == kEndByte) return true;
    if (!expr()) return false;
  }
}

// Type 0 is a text (signed 16-bit length, then the bytes; a negative length
// reads none), 1 to 7 a number of that type's width; other types read only
// the type byte.
bool OperandReader::literal() {
  static constexpr uint8_t kWidth[8] = {0, 1, 2, 4, 2, 4, 4, 8};
  int type;
  if (!byte(&type)) return false;
  if (type == 0) {
    int n;
    if (!word(&n)) return false;
    return static_cast<int16_t>(n) <= 0 || skip(static_cast<uint32_t>(n));
  }
  return type >= 8 || skip(kWidth[type]);
}

bool OperandReader::function() {
  int code;
  if (!byte(&code)) return false;
  if (code >= kFunctionLimit || !kFunctions[code].name) return true;
  return operands(kFunctions[code]);
}

bool OperandReader::countedText() {
  int n;
  return word(&n) && skip(static_cast<uint32_t>(n));
}

namespace {

// Reference kind and class code (`classFirst`: the other way round), then a
// parameter slot byte, an array and its subscripts, or a 16-bit object number.
bool objectArgument(OperandReader& d, bool classFirst, bool classCode = true) {
  int kind;
  if (!classCode) {
    if (!d.byte(&kind)) return false;
  } else if (classFirst ? !(d.byte() && d.byte(&kind)) : !(d.byte(&kind) && d.byte())) {
    return false;
  }
  if (kind == tok::Param) return d.byte();
  if (kind == tok::ElemMember) return d.word() && d.subscripts();
  return d.word();
}

// One byte, reference kind, then a parameter slot byte or a 16-bit record number.
bool rectangle(OperandReader& d) {
  int kind;
  if (!d.byte() || !d.byte(&kind)) return false;
  return kind == tok::Param ? d.byte() : d.word();
}

// A source byte, then a resource byte or the file's name, then the
// transparent colour.
bool windowShape(OperandReader& d) {
  int source;
  if (!d.byte(&source)) return false;
  if (source == kTagResource ? !d.byte() : !d.expr()) return false;
  return d.expr();
}

// Member operands of streams: class code, reference kind, then a slot byte
// or a 16-bit object number.
bool streamOperand(OperandReader& d) {
  int kind;
  if (!d.byte() || !d.byte(&kind)) return false;
  return kind == tok::Param ? d.byte() : d.word();
}

// Form, type code, a 16-bit array index (form tokElem) or a slot byte, then
// for the type codes of arrays (0 to 8) the first element's subscripts and
// the count.
bool arrayOperand(OperandReader& d) {
  int form, type;
  if (!d.byte(&form) || !d.byte(&type)) return false;
  if (form == tok::Elem ? !d.word() : !d.byte()) return false;
  return type > 8 || (d.subscripts() && d.expr());
}

// tokField and a record number, or tokElemField, a record array index and
// subscripts; then the field kind and number. Any other first byte: it and
// a 16-bit value.
bool recordFieldOperand(OperandReader& d) {
  int form;
  if (!d.byte(&form) || !d.word()) return false;
  if (form != tok::Field && form != tok::ElemField) return true;
  if (form == tok::ElemField && !d.subscripts()) return false;
  return d.byte() && d.word();
}

}  // namespace

bool OperandReader::shape(const char* s) {
  for (; *s; ++s) {
    bool ok = true;
    switch (*s) {
      case 'b': ok = byte(); break;
      case 'w': ok = word(); break;
      case 'd': ok = dword(); break;
      case 'E': ok = expr(); break;
      case 'O': ok = optional(); break;
      case 'L': ok = valueList(); break;
      case 'J': ok = jump(); break;
      case 'P': ok = position(); break;
      case 'V': ok = varRef(); break;
      case 'S': ok = subscripts(); break;
      case 'A': ok = objectArgument(*this, false); break;
      case 'a': ok = objectArgument(*this, true); break;
      case 'B': ok = objectArgument(*this, false, false); break;
      case 'R': ok = rectangle(*this); break;
      case 'W': ok = windowShape(*this); break;
      case 'T': ok = valueList(); break;
      case 'M': ok = streamOperand(*this); break;
      case 'Y': ok = arrayOperand(*this); break;
      case 'F': ok = recordFieldOperand(*this); break;
      default: return false;
    }
    if (!ok) return false;
  }
  return true;
}

bool OperandReader::operands(const CodeInfo& row) {
  return row.shape[0] == '*' ? decodeShape(row.decoder, *this) : shape(row.shape);
}

// ---- The named shapes ----

namespace {

using Reader = OperandReader;

// A bounds list: per dimension an expression, a byte (kBoundTo: a second
// bound follows), and a byte that ends the list when it is kEndByte.
bool bounds(Reader& d) {
  for (;;) {
    int sep, next;
    if (!d.expr() || !d.byte(&sep)) return false;
    if (sep == kBoundTo && !d.expr()) return false;
    if (!d.byte(&next)) return false;
    if (next == kEndByte) return true;
  }
}

// A variable reference; fixed strings carry a length expression after it.
bool refWithLength(Reader& d) {
  int type;
  return d.varRef(&type) && (type != kFixType || d.expr());
}

// Field kind, field number and, for array fields, their subscripts.
bool fieldRef(Reader& d) {
  int kind;
  if (!d.byte(&kind) || !d.word()) return false;
  return !field::isArray(kind) || d.subscripts();
}

bool fieldDeclarations(Reader& d) {
  for (;;) {
    int kind;
    if (!d.byte(&kind)) return false;
    if (kind == kEndByte) return true;
    if (kind == field::Fixed && !d.expr()) return false;
    if (kind == field::Array) {
      // bounds, element kind, array index; fixed text elements carry their length
      int element;
      if (!bounds(d) || !d.byte(&element) || !d.word()) return false;
      if (element == field::FixedArray && !d.expr()) return false;
    }
  }
}

// The source of a record copy: a parameter slot, a record or an element.
bool copySource(Reader& d) {
  int kind;
  if (!d.byte(&kind)) return false;
  if (kind == kByRef) return d.byte();
  if (kind == tok::Field) return d.word();
  return d.word() && d.subscripts();
}

// One argument of a fixed-list call: a kind byte, then an expression for a
// value, or a reference: a 16-bit number (-1: the caller's own parameter,
// whose slot byte follows), and for variants, records and objects a form
// byte, with subscripts for elements.
bool argument(Reader& d) {
  int kind;
  if (!d.byte(&kind)) return false;
  if (kind != param::Variant && kind < param::FirstArray) return d.expr();
  int v;
  if (!d.word(&v)) return false;
  if (static_cast<int16_t>(v) == -1) return d.byte();
  if (kind != param::Variant && kind < param::Record) return true;
  int form;
  if (!d.byte(&form)) return false;
  return !isElementForm(form) || d.subscripts();
}

bool arguments(Reader& d, int count) {
  for (int i = 0; i < count; ++i)
    if (!argument(d)) return false;
  return true;
}

// The call tokens start with a result kind; any other value ends the token.
bool callResult(Reader& d) {
  int r;
  return d.byte(&r) && isCallResult(r);
}

// A member code of class `cls` and the operands its row gives; a code the
// class lacks has none.
bool memberOperands(Reader& d, int cls, bool expr) {
  int code;
  if (!d.member(cls, expr, &code)) return false;
  const MemberRow* row = findMember(cls, code, expr);
  return !row || d.shape(row->shape);
}

// The external calls: library and function names as counted texts, then an
// argument count (0 to 200, or 255 - count above 200), a result type for
// the forms that return one, and per argument a kind byte and an
// expression (kinds below the first class) or a 16-bit object number (-1:
// a parameter slot byte follows).
bool externalCall(Reader& d, bool resultType) {
  int count;
  if (!d.countedText() || !d.countedText() || !d.byte(&count)) return false;
  if (resultType && !d.byte()) return false;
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

// A record field: kind, number, subscripts for array fields.
bool fieldOperand(Reader& d) { return fieldRef(d); }

bool decodeDim(Reader& d) {
  int form;
  if (!d.byte() || !d.byte(&form)) return false;
  if (form == tok::Var) return refWithLength(d);
  if (form == tok::Elem) return bounds(d) && refWithLength(d);
  return true;
}
bool decodeRedim(Reader& d) { return d.byte() && bounds(d) && d.byte() && refWithLength(d); }
bool decodeLetElem(Reader& d) { return d.varRef() && d.subscripts() && d.expr(); }
bool decodeSortArray(Reader& d) { return d.varRef() && d.subscripts() && d.varRef() && d.subscripts() && d.expr(); }
// Types above the variant are parameter kinds: no subscripts follow.
bool decodeElemToken(Reader& d) {
  int type;
  return d.varRef(&type) && (type > kVariantType || d.subscripts());
}
bool decodeArrayBound(Reader& d) {
  int first;
  if (!d.byte(&first)) return false;
  bool ref = first == kByRef ? d.byte() && d.byte() : d.varRef();
  return ref && d.expr();
}
bool decodeVarPtr(Reader& d) {
  int kind;
  if (!d.byte(&kind) || !d.word() || !d.byte()) return false;
  return kind == tok::Var || kind == tok::Local || d.subscripts();
}
bool decodeVarType(Reader& d) {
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
bool decodeRecStmt(Reader& d) {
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
bool decodeLetRecElem(Reader& d) {
  int form;
  if (!d.byte(&form)) return false;
  if (form != kAssignForm) return true;
  return d.word() && d.subscripts() && fieldRef(d) && d.expr();
}
bool decodeRecCopy(Reader& d) { return d.byte() && d.word() && copySource(d); }
bool decodeRecElemCopy(Reader& d) { return d.byte() && d.word() && d.subscripts() && copySource(d); }
bool decodeFieldToken(Reader& d) {
  int form;
  if (!d.word() || !d.byte(&form)) return false;
  return form != kFieldFollows || fieldRef(d);
}
bool decodeElemFieldToken(Reader& d) { return d.word() && d.subscripts() && fieldRef(d); }
bool decodeRecSizeToken(Reader& d) {
  int form;
  if (!d.byte(&form) || !d.word()) return false;
  return form == tok::Field || d.subscripts();
}

bool decodeCall(Reader& d) {
  int n;
  return d.byte(&n) && d.position() && arguments(d, n);
}
bool decodeCallAt(Reader& d) {
  int n;
  return d.byte(&n) && d.expr() && arguments(d, n);
}
bool decodeCallList(Reader& d) { return d.byte() && d.position() && d.valueList(); }
bool decodeCallListAt(Reader& d) { return d.byte() && d.expr() && d.valueList(); }
bool decodeCallToken(Reader& d) { return !callResult(d) || (decodeCall(d) && d.continuation()); }
bool decodeCallAtToken(Reader& d) { return !callResult(d) || (decodeCallAt(d) && d.continuation()); }
bool decodeCallListToken(Reader& d) { return !callResult(d) || decodeCallList(d); }
bool decodeCallListAtToken(Reader& d) { return !callResult(d) || decodeCallListAt(d); }

// CASE: items until the count of expressions is reached (a range counts
// two and has a separator byte), then the jump to the next branch.
bool decodeCase(Reader& d) {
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

bool decodeLetParam(Reader& d) {
  int kind;
  if (!d.byte(&kind)) return false;
  if (kind == param::FixedArray) return true;
  if (!d.byte()) return false;  // slot
  if (kind <= param::LastNumber || kind == param::Variant) return d.expr();
  if (param::isArray(kind)) return d.subscripts() && d.expr();
  if (kind == param::Record) {
    int form;
    if (!d.byte() || !d.byte(&form)) return false;
    return form != kAssignForm || (fieldOperand(d) && d.expr());
  }
  return memberOperands(d, kind, false);  // a member of an object parameter
}

bool decodeParamToken(Reader& d) {
  int kind;
  if (!d.byte(&kind) || !d.byte()) return false;
  if (kind <= param::LastNumber || kind == param::Variant) return true;
  if (param::isArray(kind) && kind != param::FixedArray) return d.subscripts();
  if (kind == param::Record) {
    int form;
    if (!d.byte(&form)) return false;
    if (form == tok::RecSize) return true;
    if (form == tok::RecAddr) return d.byte();
    return form != tok::Field || fieldOperand(d);
  }
  return memberOperands(d, kind, true);  // a member of an object parameter (kind 21: its code only)
}

// COLOR: [marker fg [11 | marker bg]] | [11 bg]
bool decodeColor(Reader& d) {
  int b;
  if (!d.byte(&b)) return false;
  if (b != kEndByte) {
    if (!d.expr() || !d.byte(&b)) return false;
    if (b == kEndByte) return true;
  }
  return d.expr();
}

// The tail after a column: 11, or a marker and the cursor size.
bool sizeTail(Reader& d) {
  int b;
  if (!d.byte(&b)) return false;
  return b == kEndByte || d.expr();
}

// LOCATE: marker row (11 | 2 size | marker column tail) | 11 (11 size | marker column tail)
bool decodeLocate(Reader& d) {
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

bool decodeLibCall(Reader& d) { return externalCall(d, false); }
bool decodeLibCallB(Reader& d) { return externalCall(d, true); }
bool decodeExtCallToken(Reader& d) { return d.byte() && externalCall(d, true); }

// An object variable or array element, then a member of its class (the
// type byte of the reference is the class code).
bool objectMember(Reader& d, bool element, bool expr) {
  int cls;
  return d.varRef(&cls) && (!element || d.subscripts()) && memberOperands(d, cls, expr);
}
bool decodeObjMember(Reader& d) { return objectMember(d, false, false); }
bool decodeObjElemMember(Reader& d) { return objectMember(d, true, false); }
bool decodeMemberToken(Reader& d) { return objectMember(d, false, true); }
bool decodeElemMemberToken(Reader& d) { return objectMember(d, true, true); }

bool decodeLiteral(Reader& d) { return d.literal(); }
bool decodeFuncToken(Reader& d) { return d.function(); }

using Decoder = bool (*)(Reader&);
constexpr Decoder kDecoders[static_cast<int>(Shape::Count)] = {
    nullptr,
#define SHAPE(id, what) decode##id,
#include "engine/shapes.def"
#undef SHAPE
};

}  // namespace

bool decodeShape(Shape shape, OperandReader& r) {
  Decoder d = kDecoders[static_cast<int>(shape)];
  return d && d(r);
}

// ---- Reading code bytes ----

bool ByteReader::byte(int* value) {
  if (pos_ >= size_) return false;
  int v = code_[pos_++];
  if (value) *value = v;
  return true;
}

bool ByteReader::word(int* value) {
  if (size_ - pos_ < 2 || pos_ > size_) return false;
  int v = code_[pos_] | code_[pos_ + 1] << 8;
  pos_ += 2;
  if (value) *value = v;
  return true;
}

bool ByteReader::dword(int32_t* value) {
  if (size_ - pos_ < 4 || pos_ > size_) return false;
  int32_t v;
  std::memcpy(&v, code_ + pos_, 4);
  pos_ += 4;
  if (value) *value = v;
  return true;
}

bool ByteReader::varRef(int* type, int* index) {
  int t, i;
  if (!byte(&t) || !word(&i)) return false;
  if (type) *type = t;
  if (index) *index = static_cast<int16_t>(i);
  return true;
}

bool ByteReader::skip(uint32_t n) {
  if (size_ - pos_ < n || pos_ > size_) return false;
  pos_ += n;
  return true;
}

bool ByteReader::subscripts(int* count) {
  int n;
  if (!byte(&n)) return false;
  if (count) *count = n;
  for (int i = 0; i < n; ++i)
    if (!expr()) return false;
  return true;
}

// The tokens up to the end token; a token without a row is one byte.
bool ByteReader::expr() {
  for (;;) {
    if (pos_ >= size_) return false;
    uint8_t t = code_[pos_++];
    if (t == tok::End) return true;
    if (pos_ >= size_) return false;  // the evaluator stops before running a last token
    if (t < kTokenLimit && kTokens[t].name && !operands(kTokens[t])) return false;
  }
}

bool FieldCollector::byte(int* value) {
  int v;
  if (!ByteReader::byte(&v)) return false;
  fields.push_back(v);
  if (value) *value = v;
  return true;
}

bool FieldCollector::word(int* value) {
  int v;
  if (!ByteReader::word(&v)) return false;
  fields.push_back(v);
  if (value) *value = v;
  return true;
}

bool FieldCollector::dword(int32_t* value) {
  int32_t v;
  if (!ByteReader::dword(&v)) return false;
  fields.push_back(v);
  if (value) *value = v;
  return true;
}

bool FieldCollector::jump() {
  int32_t offset;
  if (!dword(&offset)) return false;
  target = static_cast<int64_t>(pos_) + offset;
  return true;
}

bool ByteReader::statement(bool* ends) {
  int opcode;
  if (!byte(&opcode) || pos_ >= size_) return false;  // the loop stops before a final byte
  if (opcode == op::Group) {
    int code;
    if (!byte(&code)) return false;
    if (ends) *ends = endsActivation(opcode, code);
    return code >= kSubOpcodeLimit || !kSubOpcodes[code].name || operands(kSubOpcodes[code]);
  }
  if (ends) *ends = endsActivation(opcode, 0);
  return opcode >= kOpcodeLimit || !kOpcodes[opcode].name || operands(kOpcodes[opcode]);
}

bool ByteReader::continuation() {
  if (peekByte() != kContinuation) return true;
  ++pos_;
  for (bool ends = false; !ends;)
    if (!statement(&ends)) return false;
  return true;
}

}  // namespace bas
