// External calls: tokExtCall and LIBCALLB (the function form, with a result
// type) and LIBCALL (the statement form), through libffi.
//
// Operands: library name and function name (each a 16-bit length and the
// bytes), the argument count byte, the result type byte (function form
// only), then per argument a kind byte and an expression (kinds below 30)
// or a 16-bit object number (30 and above; -1 is followed by a parameter
// slot byte). Counts 0 to 2 take the short path, others the general path;
// counts 201 to 255 mean 255 - count arguments on the general path.
//
// The argument kinds were made for a 32-bit platform where every argument
// fills one or more 32-bit slots of a block on the stack. Here the x86-64
// System V convention passes arguments in registers, so each 32-bit slot
// becomes one integer argument that carries the rounded 64-bit value: an
// int parameter sees exactly the slot's low 32 bits, a pointer parameter
// the whole address. Two consecutive 16-bit units (general path) still
// share a slot, the earlier in the low half; kinds 6 and 7 are passed as
// float and double. docs/external-calls.md has the whole mapping.
#include <dlfcn.h>
#include <ffi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "calls/callbacks.h"
#include "calls/compat/compat.h"
#include "calls/libraries.h"
#include "calls/native_guard.h"
#include "classes/canvas.h"
#include "classes/notify.h"
#include "engine/dispatch.h"
#include "engine/engine.h"
#include "engine/operands.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/control.h"
#include "interp/stores.h"
#include "interp/system.h"
#include "platform/window.h"

namespace bas {
namespace {

constexpr int kShortPathArgs = 2;  // counts 0..2 take the short path
constexpr uint8_t kRectangleRecord = 68, kNotificationRecord = 71;

// Where a string argument of the short path came from, when the argument is
// nothing but a string variable or string-array element: the function's
// changes to the text are written back there, as they would be into a
// shared string.
struct StringSource {
  enum Kind : uint8_t { None, Global, Local, Param, Element } kind = None;
  int64_t index = 0;  // Element: the element's list index
};

StringSource stringSourceAt(const Engine& e, uint32_t pos) {
  const CodeStream& c = e.code;
  if (pos > c.size() || c.size() - pos < 4) return {};
  const uint8_t* p = c.data() + pos;
  if ((p[0] == tok::Var || p[0] == tok::Local) && p[1] == 0 && c.size() - pos >= 5 && p[4] == tok::End) {
    int16_t index;
    std::memcpy(&index, p + 2, 2);
    if (p[0] == tok::Local && e.control.callLevel <= 0) return {};
    return {p[0] == tok::Var ? StringSource::Global : StringSource::Local, index};
  }
  if (p[0] == tok::Param && p[1] == 0 && p[3] == tok::End && e.control.callLevel > 0)
    return {StringSource::Param, p[2]};
  return {};
}

// True when the expression at `pos` is one string-array element and nothing
// else: tokElem of type 0, its subscripts, the end token.
bool isStringElement(const Engine& e, uint32_t pos) {
  const CodeStream& c = e.code;
  ByteReader r(c.data(), c.size(), pos);
  int token, type;
  return r.byte(&token) && token == tok::Elem && r.varRef(&type) && type == 0 && r.subscripts() &&
         r.peekByte() == tok::End;
}

// Evaluates a string-array element argument as the evaluator would (the
// subscripts once, in order), remembering which element it was.
void readStringElement(Engine& e, std::string& text, StringSource& source) {
  CodeStream& c = e.code;
  c.u8();  // tokElem
  c.u8();  // type 0
  int16_t array = c.i16();
  int64_t pos = elementPosition(e, 0, array);
  c.u8();  // the end token
  text = stringElement(e, pos);
  source = {StringSource::Element, pos};
}

void writeBack(Engine& e, const StringSource& src, const std::string& text) {
  switch (src.kind) {
    case StringSource::Global: stringScalar(e, false, static_cast<int>(src.index)) = text; break;
    case StringSource::Local: stringScalar(e, true, static_cast<int>(src.index)) = text; break;
    case StringSource::Param: setStrSlot(e, slotIndex(e.control.callLevel, static_cast<int>(src.index)), text); break;
    case StringSource::Element: stringElement(e, src.index) = text; break;
    case StringSource::None: break;
  }
}

// One argument as read from the code.
struct Arg {
  uint8_t kind = 0;
  double num = 0;
  std::string str;
  int32_t object = 0;
  StringSource source;
};

// Reads one argument: its kind byte, then the expression or object number.
void readArg(Engine& e, Arg& a) {
  CodeStream& c = e.code;
  a.kind = c.u8();
  if (a.kind >= param::FirstClass) {
    int16_t n = static_cast<int16_t>(c.u16());
    if (n == -1) n = static_cast<int16_t>(refSlot(e, slotIndex(e.control.callLevel, c.u8())).value);
    a.object = n;
    return;
  }
  a.source = a.kind == 0 ? stringSourceAt(e, c.pos()) : StringSource{};
  if (a.kind == 0 && isStringElement(e, c.pos())) {
    a.num = 0;
    readStringElement(e, a.str, a.source);
    return;
  }
  evaluate(e, a.num, a.str);
}

void dropArgs(Engine& e, int count) {
  Arg a;
  for (int i = 0; i < count; ++i) readArg(e, a);
}

// String arguments live in call buffers in the arena (below 2 GiB) for the
// length of the call.
class CallBuffers {
 public:
  explicit CallBuffers(Arena& a) : arena_(a) {}
  ~CallBuffers() {
    for (auto& [p, n] : taken_) arena_.give(p, n);
  }
  CallBuffers(const CallBuffers&) = delete;
  CallBuffers& operator=(const CallBuffers&) = delete;
  uint8_t* copyOf(const std::string& s) {
    uint8_t* p = arena_.take(s.size() + 1);  // zeroed: the terminator is there
    std::memcpy(p, s.data(), s.size());
    taken_.emplace_back(p, s.size() + 1);
    return p;
  }

 private:
  Arena& arena_;
  std::vector<std::pair<uint8_t*, size_t>> taken_;
};

// The native argument list being built: at most one native argument per
// argument of the call (at most 200), kept on the machine stack.
struct NativeArgs {
  static constexpr size_t kMax = 256;
  union Value {
    int64_t i;
    double d;
    float f;
  };
  ffi_type* types[kMax];
  Value values[kMax];
  void* pointers[kMax];
  size_t n = 0;

  void integer(int64_t v) {
    types[n] = &ffi_type_sint64;
    values[n++].i = v;
  }
  void real(double v) {
    types[n] = &ffi_type_double;
    values[n++].d = v;
  }
  void single(float v) {
    types[n] = &ffi_type_float;
    values[n].i = 0;
    values[n++].f = v;
  }
  void address(const void* p) { integer(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))); }
  void** finish() {
    for (size_t i = 0; i < n; ++i) pointers[i] = &values[i];
    return pointers;
  }
};

// The address of a record object passed by its object number: rectangle
// records (class 68) and notification records (class 71); 0 for a number
// outside their tables.
uintptr_t recordObjectAddress(Engine& e, uint8_t kind, int32_t number) {
  return kind == kNotificationRecord ? notifyRecordAddress(e, number) : rectRecordAddress(e, number);
}

// General path: 16-bit units (kinds 1, 2 and 4) pair up into one slot, the
// earlier in the low half; a unit without a partner fills a slot alone,
// extended as its type is.
class UnitPairer {
 public:
  void unit(NativeArgs& out, uint8_t kind, int64_t v) {
    uint16_t u = static_cast<uint16_t>(kind == 1 ? (v & 0xFF) : (v & 0xFFFF));
    if (pending_) {
      out.integer(static_cast<int64_t>(low_ | uint32_t{u} << 16));
      pending_ = false;
      return;
    }
    pending_ = true;
    low_ = u;
    lowKind_ = kind;
  }
  void flush(NativeArgs& out) {
    if (!pending_) return;
    out.integer(lowKind_ == 2 ? static_cast<int64_t>(static_cast<int16_t>(low_)) : int64_t{low_});
    pending_ = false;
  }

 private:
  bool pending_ = false;
  uint16_t low_ = 0;
  uint8_t lowKind_ = 0;
};

void placeGeneral(Engine& e, NativeArgs& out, UnitPairer& units, CallBuffers& buffers, const Arg& a) {
  if (a.kind != 1 && a.kind != 2 && a.kind != 4) units.flush(out);
  switch (a.kind) {
    case 0: out.address(buffers.copyOf(a.str)); break;
    case 1: case 2: case 4: units.unit(out, a.kind, roundInt64(a.num)); break;
    case 3: case 5: out.integer(roundInt64(a.num)); break;
    case 6: out.single(static_cast<float>(a.num)); break;
    case 7: out.real(a.num); break;
    default:
      if (a.kind == kRectangleRecord || a.kind == kNotificationRecord)
        out.integer(static_cast<int64_t>(recordObjectAddress(e, a.kind, a.object)));
      else if (a.kind >= param::FirstClass)
        out.integer(0);
      // kinds 8 to 29 are evaluated and not passed
      break;
  }
}

bool shortPathKind(uint8_t k) { return k == 0 || (k >= 2 && k <= 5) || k == 7; }

ffi_cif* prepare(PreparedCall& p, const NativeArgs& args, ffi_type* result) {
  bool same = p.ready && p.result == result && p.types.size() == args.n &&
              std::equal(p.types.begin(), p.types.end(), args.types);
  if (!same) {
    p.types.assign(args.types, args.types + args.n);
    p.result = result;
    p.ready = ffi_prep_cif(&p.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(p.types.size()), result,
                           p.types.data()) == FFI_OK;
  }
  return p.ready ? &p.cif : nullptr;
}

// Calls the function under a fault guard. Program code run by callbacks
// meanwhile may end the program: that END takes effect once the native
// call has returned.
void callNative(Engine& e, ffi_cif* cif, void* fn, void* ret, void** args) {
  guardedCall([&] { ffi_call(cif, FFI_FN(fn), ret, args); });
  afterWait(e);
}

// The result by result type: 0 the text at the returned address; 2 and 4 the
// low 16 bits (unsigned) for calls without arguments, else the 32-bit value;
// 3 and 5 the 32-bit value; 7 the real. Other types store nothing.
void storeResult(Engine& e, uint8_t r, int count, int64_t ret, double real) {
  switch (r) {
    case 0: e.strResult = readCString(e, static_cast<uintptr_t>(ret)); break;
    case 2: case 4:
      e.numResult = count == 0 ? static_cast<double>(static_cast<uint16_t>(ret)) : static_cast<int32_t>(ret);
      break;
    case 3: case 5: e.numResult = static_cast<int32_t>(ret); break;
    case 7: e.numResult = real; break;
    default: break;
  }
}

struct CallPlan {
  int count;
  bool general;
  bool hasResult;
  uint8_t result;
};

// A function of the built-in system libraries takes the arguments as the
// 32-bit slots of the original argument block: a double fills two (the low
// half first), a float one with its bits.
int64_t callBuiltin(Engine& e, const CompatFunction& f, const NativeArgs& native) {
  int64_t slots[2 * NativeArgs::kMax];
  size_t n = 0;
  for (size_t i = 0; i < native.n; ++i) {
    if (native.types[i] == &ffi_type_double) {
      uint64_t bits;
      std::memcpy(&bits, &native.values[i].d, 8);
      slots[n++] = static_cast<int64_t>(bits & 0xFFFFFFFF);
      slots[n++] = static_cast<int64_t>(bits >> 32);
    } else {
      slots[n++] = native.values[i].i;
    }
  }
  int64_t ret = callCompat(e, f, slots, n);
  afterWait(e);
  return ret;
}

// Calls the function with the arguments and stores its result by the plan.
void callAndStore(Engine& e, CallSite& site, const CallPlan& plan, NativeArgs& native) {
  if (site.builtin) {
    int64_t ret = callBuiltin(e, *site.builtin, native);
    if (plan.hasResult) storeResult(e, plan.result, plan.count, ret, 0.0);
    return;
  }
  ffi_type* rtype = plan.hasResult && plan.result == 7 ? &ffi_type_double : &ffi_type_sint64;
  ffi_cif* cif = prepare(site.prepared, native, rtype);
  if (!cif) return;
  union {
    int64_t i;
    double d;
    ffi_arg raw;
  } ret = {};
  callNative(e, cif, site.function, &ret, native.finish());
  if (plan.hasResult) storeResult(e, plan.result, plan.count, ret.i, ret.d);
}

// The two paths once the function is known.
void shortPath(Engine& e, CallSite& site, const CallPlan& plan) {
  Arg args[kShortPathArgs];
  for (int i = 0; i < plan.count; ++i) {
    readArg(e, args[i]);
    if (!shortPathKind(args[i].kind)) {  // the general path's business: not called
      dropArgs(e, plan.count - i - 1);
      return;
    }
  }
  if (plan.hasResult && !shortPathKind(plan.result)) return;
  CallBuffers buffers(e.stores.arena);
  NativeArgs native;
  uint8_t* text[kShortPathArgs] = {};
  for (int i = 0; i < plan.count; ++i) {
    const Arg& a = args[i];
    if (a.kind == 0) {
      text[i] = buffers.copyOf(a.str);
      native.address(text[i]);
    } else if (a.kind == 7) {
      native.real(a.num);
    } else {
      native.integer(roundInt64(a.num));
    }
  }
  callAndStore(e, site, plan, native);
  // The arguments as the function left them, for CALLARGSTR and CALLARGNUM.
  int64_t slot0 = slotIndex(e.control.callLevel + 1, 0);
  for (int i = 0; i < plan.count; ++i) {
    Arg& a = args[i];
    if (a.kind == 0) {
      a.str.assign(reinterpret_cast<const char*>(text[i]), a.str.size());
      writeBack(e, a.source, a.str);
      setStrSlot(e, slot0 + i, a.str);
    } else {
      setNumSlot(e, slot0 + i, a.num);
    }
  }
}

void generalPath(Engine& e, CallSite& site, const CallPlan& plan) {
  std::vector<Arg> args(static_cast<size_t>(plan.count));
  for (Arg& a : args) readArg(e, a);
  CallBuffers buffers(e.stores.arena);
  NativeArgs native;
  UnitPairer units;
  for (const Arg& a : args) placeGeneral(e, native, units, buffers, a);
  units.flush(native);
  callAndStore(e, site, plan, native);
  // The arguments as evaluated (not as changed by the function).
  int64_t slot0 = slotIndex(e.control.callLevel + 1, 0);
  for (size_t i = 0; i < args.size(); ++i) {
    setStrSlot(e, slot0 + static_cast<int64_t>(i), std::move(args[i].str));
    setNumSlot(e, slot0 + static_cast<int64_t>(i), args[i].num);
  }
}

std::string readName(CodeStream& c) {
  uint16_t n = c.u16();
  std::string s(n, '\0');
  c.bytes(s.data(), n);
  return s;
}

// A failed look-up: the message (a message box in the windowed engine,
// standard error in the console engine), the registers cleared.
void lookupFailed(Engine& e, const char* what, const std::string& name) {
  showNotice(e, what, name);
  e.strResult.clear();
  e.numResult = 0;
}

// The whole call; `function` is the function form (upper-case library
// names, a result type).
void externalCall(Engine& e, bool function) {
  CodeStream& c = e.code;
  LibraryState& libs = e.libraries;
  uint32_t at = c.pos();
  CallSite& site = libs.sites[at];
  if (site.generation == libs.generation) {
    c.seek(site.argsPos);
  } else {
    // The function form keeps the library under its upper-case name;
    // either form loads it by the name as written (file names are case
    // sensitive here).
    site.library = readName(c);
    e.strResult = site.library;
    site.handle = libs.acquire(e, function ? upperName(site.library) : site.library, site.library);
    site.name = readName(c);
    site.builtin = compatFunction(site.handle, site.name);
    if (site.builtin)
      site.function = const_cast<CompatFunction*>(site.builtin);
    else
      site.function = site.handle && !isCompatModule(site.handle) ? dlsym(site.handle, site.name.c_str()) : nullptr;
    site.argsPos = c.pos();
    site.generation = libs.generation;
  }
  e.strResult = site.name;
  uint8_t count = c.u8();
  CallPlan plan;
  plan.hasResult = function;
  plan.result = function ? c.u8() : 0;
  plan.general = count > kShortPathArgs;
  plan.count = count > 200 ? 255 - count : count;
  if (!site.handle) {
    lookupFailed(e, "Can't find library ", site.library);
    dropArgs(e, plan.count);
    return;
  }
  if (!site.function) {
    lookupFailed(e, "Can't find function ", site.name);
    compatMissingHint(site.handle, site.name);
    dropArgs(e, plan.count);
    return;
  }
  if (plan.general)
    generalPath(e, site, plan);
  else
    shortPath(e, site, plan);
}

// tokExtCall: the result kind byte, the call, then the value by the kind:
// 0 the string result, 1 nothing, 2 the number rounded to signed 16 bits,
// 3 and 5 to 32 bits, 4 to unsigned 16 bits, others the number unchanged.
void tokExtCall(Engine& e, Eval& ev) {
  uint8_t kind = e.code.u8();
  externalCall(e, true);
  switch (kind) {
    case 0: ev.pushStr(e.strResult); break;
    case 1: break;
    case 2: ev.pushNum(static_cast<int16_t>(roundInt(e.numResult))); break;
    case 3: case 5: ev.pushNum(roundInt(e.numResult)); break;
    case 4: ev.pushNum(static_cast<uint16_t>(roundInt(e.numResult))); break;
    default: ev.pushNum(e.numResult); break;
  }
  continueAfterCall(e);
}

void stmtLibCallB(Engine& e) {
  externalCall(e, true);
  continueAfterCall(e);
}

void stmtLibCall(Engine& e) { externalCall(e, false); }

}  // namespace

void registerExternalCalls(Dispatch& d) {
  d.bind(tok::ExtCall, tokExtCall);
  d.bind(sub::LibCallB, stmtLibCallB);
  d.bind(sub::LibCall, stmtLibCall);
}

}  // namespace bas
