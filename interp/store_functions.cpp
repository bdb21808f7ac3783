// Built-in functions that read the stores: FIXEDLEN, VARPTR, VARTYPE,
// LBOUND and UBOUND.
#include <cstdlib>

#include "engine/dispatch.h"
#include "engine/engine.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/stores.h"

namespace bas {
namespace {


// The variable or array index held in parameter slot S of the current level.
int refIndex(Engine& e, int slot) {
  return static_cast<int16_t>(refSlot(e, slotIndex(e.control.callLevel, slot)).value);
}

double textAddress(const std::string& s) {
  return s.empty() ? 0.0 : static_cast<double>(reinterpret_cast<uintptr_t>(s.data()));
}

double address(const void* p) { return static_cast<double>(reinterpret_cast<uintptr_t>(p)); }

void fixedLen(Engine& e, Eval& ev) {
  int16_t index = e.code.i16();
  const std::vector<FixString>& list = e.stores.globalFix;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) listIndexError(index);
  ev.pushNum(list[index].length);
}

// The address of a variable's bytes, for handing to external libraries.
// Numeric stores live below 2 GiB; string characters live where the string
// keeps them and stay valid until the string changes.
void varPtr(Engine& e, Eval& ev) {
  uint8_t kind = e.code.u8();
  int16_t index = e.code.i16();
  uint8_t type = e.code.u8();
  if (kind == tok::Var || kind == tok::Local) {
    bool local = kind == tok::Local;
    if (type >= 1 && type <= 7) {
      readScalarNumber(e, local, type, index);  // makes sure the slot exists
      ev.pushNum(address(scalarAddress(e, local, type, index)));
    } else if (type == 0) {
      ev.pushNum(textAddress(stringScalar(e, local, index)));
    } else if (type == 8) {
      ev.pushNum(textAddress(fixedScalar(e, local, index).text));
    } else {
      ev.pushNum(-1);
    }
    return;
  }
  if (type > 9) {
    for (int n = e.code.u8(); n > 0; --n) evalAny(e);
    ev.pushNum(-1);
    return;
  }
  int64_t pos = elementPosition(e, type, index);
  Stores& s = e.stores;
  if (type >= 1 && type <= 7) {
    const uint8_t* p = s.numArray[type].find(pos, kElemSize[type]);
    ev.pushNum(p ? address(p) : 0.0);
  } else if (type == 0) {
    ev.pushNum(pos >= 0 && static_cast<uint64_t>(pos) < s.strArray.size() ? textAddress(s.strArray[pos]) : 0.0);
  } else {
    ev.pushNum(0);  // fixed strings and variants have no element address
  }
}

void varType(Engine& e, Eval& ev) {
  uint8_t form = e.code.u8();
  int64_t at = -1;
  if (form == tok::Var) {
    at = e.code.i16();
  } else if (form == tok::Elem) {
    int16_t array = e.code.i16();
    at = elementPosition(e, kVariantType, array);
  } else if (form == kByRef) {
    uint8_t kind = e.code.u8();
    int slot = e.code.u8();
    int index = refIndex(e, slot);
    at = kind == param::Variant ? index : elementPosition(e, kVariantType, index);
  } else {
    ev.pushNum(0);
    return;
  }
  const Variant& v = variantAt(e, at);
  ev.pushNum(v.kind == 6 ? 2 : v.kind == 3 ? 1 : 0);
}

// The array named by an LBOUND/UBOUND reference, and the dimension asked.
const ArrayDesc* boundsArray(Engine& e, int& dim) {
  uint8_t first = e.code.u8();
  int index, type;
  if (first == kByRef) {
    int slot = e.code.u8();
    type = e.code.u8();
    index = refIndex(e, slot);
  } else {
    type = e.code.u8();
    index = e.code.i16();
  }
  int64_t v = std::llabs(roundInt64(evalNum(e)));
  dim = v == 0 ? 0 : static_cast<int>((v - 1) % 5);
  return type <= 9 ? &arrayDescriptor(e, type, index) : nullptr;
}

void lowerBound(Engine& e, Eval& ev) {
  int k;
  const ArrayDesc* d = boundsArray(e, k);
  ev.pushNum(d ? -static_cast<double>(d->adjust[k]) : 0.0);
}

void upperBound(Engine& e, Eval& ev) {
  int k;
  const ArrayDesc* d = boundsArray(e, k);
  if (!d) {
    ev.pushNum(0);
    return;
  }
  int64_t extent = d->mult[k];
  if (k < 4) extent = d->mult[k + 1] != 0 ? extent / d->mult[k + 1] : 0;
  ev.pushNum(static_cast<double>(extent - 1 - d->adjust[k]));
}

}  // namespace

void registerStoreFunctions(Dispatch& d) {
  d.bind(fn::FixedLen, fixedLen);
  d.bind(fn::VarPtr, varPtr);
  d.bind(fn::VarType, varType);
  d.bind(fn::Lbound, lowerBound);
  d.bind(fn::Ubound, upperBound);
}

}  // namespace bas
