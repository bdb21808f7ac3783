// The members of memory streams (class 47) and file streams (class 46).
// Both classes share every operation below; their member codes differ and
// live in objects/memorystream.def and objects/filestream.def.
//
// Numbers are laid out little-endian as the size codes say: 1 an unsigned
// byte, 2 and 3 16 bits (read back signed and unsigned), 4 and 5 32 bits
// signed, 6 a 4-byte real, 8 an 8-byte real; other codes up to 8 write the
// first bytes of the value's 8-byte real. Texts are the program's bytes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "classes/streams.h"
#include "engine/engine.h"
#include "expr/builtins.h"
#include "expr/eval.h"
#include "expr/numconv.h"
#include "interp/records.h"
#include "interp/system.h"
#include "objects/member_rows.h"
#include "objects/members.h"

namespace bas {

Stream* streamAt(Engine& e, int cls, int64_t number);

namespace {

constexpr size_t kCopyChunk = 61440;  // CopyFrom's work buffer
constexpr size_t kChunk = 65536;
constexpr int64_t kSandboxFileLimit = int64_t{64} << 20;  // what a sandboxed run may write to one file

// ---- The stream of a member ----

Stream& stream(Engine& e, MemberCall& m) { return *streamAt(e, m.cls, m.number); }

int32_t intArg(const MemberCall& m, int k) { return truncInt(m.args.num[k]); }

[[noreturn]] void badPosition(int64_t pos) { fail("Stream position out of range (" + std::to_string(pos) + ")"); }
[[noreturn]] void badSizeCode(double code) {
  fail("Stream number size out of range (" + std::to_string(static_cast<int64_t>(std::trunc(code))) + ")");
}

// Writes n bytes of `bytes`, then zeros up to `count` where the source runs
// out (counts beyond a text, as the memory statements copy).
void writePadded(Stream& s, const uint8_t* bytes, size_t have, int64_t count) {
  if (count <= 0) return;
  size_t n = static_cast<size_t>(count);
  s.write(bytes, std::min(have, n));
  static const uint8_t zeros[kChunk] = {};
  for (size_t done = std::min(have, n); done < n;) {
    size_t k = std::min(kChunk, n - done);
    s.write(zeros, k);
    done += k;
  }
}

// ---- Position and size ----

void streamSize(Engine& e, MemberCall& m) { pushNumber(m, static_cast<int32_t>(stream(e, m).size())); }
void streamPosition(Engine& e, MemberCall& m) { pushNumber(m, static_cast<int32_t>(stream(e, m).position())); }

void streamSetSize(Engine& e, MemberCall& m) {
  int32_t n = intArg(m, 0);
  Stream& s = stream(e, m);
  if (n < 0) badPosition(n);
  s.setSize(n);
}

void streamSetPosition(Engine& e, MemberCall& m) {
  int32_t p = intArg(m, 0);
  Stream& s = stream(e, m);
  if (p < 0) badPosition(p);
  s.seekTo(p);
}

// Origins 0 (start), 1 (current) and 2 (end), taken as 16 bits; any other
// origin leaves the position. A position below 0 is an error.
void streamSeek(Engine& e, MemberCall& m) {
  int64_t offset = intArg(m, 0);
  uint16_t origin = static_cast<uint16_t>(intArg(m, 1));
  Stream& s = stream(e, m);
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = s.position(); break;
    case 2: base = s.size(); break;
    default: return;
  }
  if (base + offset < 0) badPosition(base + offset);
  s.seekTo(base + offset);
}

// ---- Numbers ----

void streamWriteNumber(Engine& e, MemberCall& m) {
  double v = m.args.num[0], code = m.args.num[1];
  uint8_t b[8];
  size_t n;
  if (code == 1) {
    b[0] = static_cast<uint8_t>(truncInt64(v));
    n = 1;
  } else if (code == 2 || code == 3) {
    uint16_t x = static_cast<uint16_t>(truncInt64(v));
    std::memcpy(b, &x, n = 2);
  } else if (code == 4 || code == 5) {
    int32_t x = truncInt(v);
    std::memcpy(b, &x, n = 4);
  } else if (code == 6) {
    float x = static_cast<float>(v);
    std::memcpy(b, &x, n = 4);
  } else if (code == 8) {
    std::memcpy(b, &v, n = 8);
  } else {
    // The first bytes of the 8-byte real: 0 writes nothing, 7 the seven
    // low-order bytes, 1.5 the lowest byte.
    if (!(code >= 0 && code <= 8)) badSizeCode(code);
    n = static_cast<size_t>(code);
    std::memcpy(b, &v, n);
  }
  stream(e, m).write(b, n);
}

// Bytes a stream no longer holds read as zeros.
void streamReadNumber(Engine& e, MemberCall& m) {
  double code = m.args.num[0];
  int64_t n = std::abs(roundInt64(code));
  if (n > 8) badSizeCode(n);
  Stream& s = stream(e, m);
  uint8_t b[8] = {};
  double v = 0;
  switch (n) {
    case 0: v = code; break;
    case 1: s.read(b, 1); v = b[0]; break;
    case 2: { int16_t x; s.read(b, 2); std::memcpy(&x, b, 2); v = x; break; }
    case 3: { uint16_t x; s.read(b, 2); std::memcpy(&x, b, 2); v = x; break; }
    case 4:
    case 5: { int32_t x; s.read(b, 4); std::memcpy(&x, b, 4); v = x; break; }
    case 6: { float x; s.read(b, 4); std::memcpy(&x, b, 4); v = x; break; }
    case 7: {
      // Seven bytes over the low-order bytes of the real holding the code.
      std::memcpy(b, &code, 8);
      uint8_t got[7];
      size_t k = s.read(got, 7);
      std::memcpy(b, got, k);
      std::memcpy(&v, b, 8);
      break;
    }
    default: s.read(b, 8); std::memcpy(&v, b, 8); break;
  }
  pushNumber(m, v);
}

// ---- Texts and bytes ----

void streamWriteText(Engine& e, MemberCall& m) {
  const std::string& t = m.args.str[0];
  int32_t count = intArg(m, 1);
  writePadded(stream(e, m), reinterpret_cast<const uint8_t*>(t.data()), t.size(), count);
}

void streamWriteLine(Engine& e, MemberCall& m) {
  std::string t = std::move(m.args.str[0]);
  t += "\r\n";
  stream(e, m).write(t.data(), t.size());
}

// A text of `length` spaces with up to `count` bytes read over its start.
std::string readText(Engine& e, Stream& s, int64_t length, int64_t count) {
  if (length <= 0) return {};
  checkLength(e, static_cast<size_t>(length));
  std::string t(static_cast<size_t>(length), ' ');
  s.read(t.data(), static_cast<size_t>(std::clamp<int64_t>(count, 0, length)));
  return t;
}

void streamReadBlock(Engine& e, MemberCall& m) {
  int64_t n = roundInt(m.args.num[0]);
  pushText(m, readText(e, stream(e, m), n, n));
}

// A file stream's ReadText is one character longer than it reads.
void fileReadText(Engine& e, MemberCall& m) {
  int64_t n = roundInt(m.args.num[0]);
  pushText(m, readText(e, stream(e, m), n + 1, n));
}

void fileWriteByte(Engine& e, MemberCall& m) {
  uint8_t b = static_cast<uint8_t>(intArg(m, 0));
  stream(e, m).write(&b, 1);
}

void fileReadByte(Engine& e, MemberCall& m) {
  uint8_t b = 0;
  stream(e, m).read(&b, 1);
  pushNumber(m, b);
}

void fileAtEnd(Engine& e, MemberCall& m) {
  Stream& s = stream(e, m);
  pushNumber(m, s.position() >= s.size() ? -1 : 0);
}

// ---- Lines ----

// The next line: the bytes up to the next line feed, which is consumed, and
// a carriage return directly before it removed. A zero byte ends the line's
// text, but the next line still starts after this line's line feed. How
// the bytes are read in chunks never shows in the line.
void streamReadLine(Engine& e, MemberCall& m) {
  Stream& s = stream(e, m);
  std::string line;
  bool cut = false;  // a zero byte ended the text
  char before = 0;   // the byte before the current chunk
  char buf[4096];
  for (;;) {
    int64_t start = s.position();
    size_t k = s.read(buf, sizeof buf);
    if (k == 0) break;
    const char* lf = static_cast<const char*>(std::memchr(buf, '\n', k));
    size_t take = lf ? static_cast<size_t>(lf - buf) : k;
    if (!cut) {
      const char* zero = static_cast<const char*>(std::memchr(buf, 0, take));
      size_t keep = zero ? static_cast<size_t>(zero - buf) : take;
      checkLength(e, line.size() + keep);
      line.append(buf, keep);
      cut = zero != nullptr;
    }
    if (lf) {
      char last = take ? buf[take - 1] : before;
      if (!cut && last == '\r' && !line.empty()) line.pop_back();
      s.seekTo(start + static_cast<int64_t>(take) + 1);
      break;
    }
    before = buf[k - 1];
  }
  pushText(m, std::move(line));
}

// The line-feed bytes of the whole stream; the position is kept.
void streamLineCount(Engine& e, MemberCall& m) {
  Stream& s = stream(e, m);
  int64_t keep = s.position();
  s.seekTo(0);
  std::vector<char> buf(kChunk);
  int64_t lines = 0;
  for (size_t k; (k = s.read(buf.data(), buf.size())) > 0;) lines += std::count(buf.data(), buf.data() + k, '\n');
  s.seekTo(keep);
  pushNumber(m, static_cast<double>(lines));
}

// ---- Copies between streams ----

// Count 0 copies the whole source from its first byte; another count copies
// that many bytes from the source's position, and a source holding fewer
// (or a negative count) is a read error before anything is copied.
void streamCopyFrom(Engine& e, MemberCall& m) {
  const ObjectRef& from = m.args.object;
  int64_t count = intArg(m, 0);
  if (from.cls != cls::FileStream && from.cls != cls::MemoryStream) return;
  Stream& src = *streamAt(e, from.cls, from.number);
  Stream& dst = stream(e, m);
  if (count == 0) {
    src.seekTo(0);
    count = src.size();
  } else if (count < 0 || count > src.size() - src.position()) {
    fail(kStreamReadError);
  }
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, kCopyChunk)));
  for (int64_t done = 0; done < count;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(count - done, kCopyChunk));
    size_t got = src.read(buf.data(), want);
    if (got < want) fail(kStreamReadError);
    dst.write(buf.data(), got);
    done += static_cast<int64_t>(got);
  }
}

// The bytes of an embedded resource (its 4-byte length at the position),
// passed through a scratch memory stream as resource extraction does; a
// length beyond the image takes only the bytes the image has.
void streamWriteResource(Engine& e, MemberCall& m) {
  int64_t at = intArg(m, 0);
  Stream& dst = stream(e, m);
  const std::vector<uint8_t>& image = e.image;
  if (at < 0 || at + 4 > static_cast<int64_t>(image.size())) return;
  uint32_t length;
  std::memcpy(&length, image.data() + at, 4);
  size_t n = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(image.size()) - at - 4));
  MemoryStream scratch(e);
  scratch.write(image.data() + at + 4, n);
  dst.write(scratch.data(), n);
}

// ---- Raw memory (memory streams) ----

void memoryWriteFromMemory(Engine& e, MemberCall& m) {
  uintptr_t addr = static_cast<uintptr_t>(truncInt64(m.args.num[0]));
  int64_t count = intArg(m, 1);
  Stream& s = stream(e, m);
  std::vector<uint8_t> buf(static_cast<size_t>(std::clamp<int64_t>(count, 0, kChunk)));
  for (int64_t done = 0; done < count;) {
    size_t k = static_cast<size_t>(std::min<int64_t>(count - done, kChunk));
    readMemory(addr + static_cast<uintptr_t>(done), buf.data(), k);
    s.write(buf.data(), k);
    done += static_cast<int64_t>(k);
  }
}

// Copies count bytes from the position to the address (zeros past the
// stream's end), then moves the position on by count.
void memoryReadToMemory(Engine& e, MemberCall& m) {
  uintptr_t addr = static_cast<uintptr_t>(truncInt64(m.args.num[0]));
  int64_t count = intArg(m, 1);
  Stream& s = stream(e, m);
  if (count <= 0) return;
  int64_t start = s.position();
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
  for (int64_t done = 0; done < count;) {
    size_t k = static_cast<size_t>(std::min<int64_t>(count - done, kChunk));
    std::fill(buf.begin(), buf.end(), 0);
    s.read(buf.data(), k);
    writeMemory(e, addr + static_cast<uintptr_t>(done), buf.data(), k);
    done += static_cast<int64_t>(k);
  }
  s.seekTo(start + count);
}

void memoryAddress(Engine& e, MemberCall& m) {
  auto& s = static_cast<MemoryStream&>(stream(e, m));
  pushNumber(m, static_cast<int32_t>(reinterpret_cast<uintptr_t>(s.data())));
}

void memoryClear(Engine& e, MemberCall& m) { static_cast<MemoryStream&>(stream(e, m)).clear(); }

// ---- Array elements and record fields ----

// Numeric elements: bytes of the array store, those beyond its end read as 0.
void storeToStream(Engine& e, Stream& s, int type, int64_t pos, int64_t bytes) {
  if (pos < 0) fail("Subscript out of range");
  ByteStore& store = e.stores.numArray[type];
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(bytes, kChunk)));
  for (int64_t done = 0; done < bytes;) {
    size_t k = static_cast<size_t>(std::min<int64_t>(bytes - done, kChunk));
    std::fill(buf.begin(), buf.end(), 0);
    store.read(pos + done, buf.data(), std::min<int64_t>(k, std::max<int64_t>(0, store.size() - pos - done)));
    s.write(buf.data(), k);
    done += static_cast<int64_t>(k);
  }
}

// Numeric elements from the stream; the store grows to hold them. With
// `exact`, a stream holding fewer bytes is a read error (record fields, the
// copy rule of CopyFrom); otherwise missing bytes store zeros.
void streamToStore(Engine& e, Stream& s, int type, int64_t pos, int64_t bytes, bool exact) {
  if (bytes <= 0) return;
  if (exact && bytes > s.size() - s.position()) fail(kStreamReadError);
  Stores& st = e.stores;
  ByteStore& store = st.numArray[type];
  store.findOrGrow(st.arena, pos + bytes - 1, 1);  // fails below 0 or beyond what the store addresses
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(bytes, kChunk)));
  for (int64_t done = 0; done < bytes;) {
    size_t k = static_cast<size_t>(std::min<int64_t>(bytes - done, kChunk));
    std::fill(buf.begin(), buf.end(), 0);
    s.read(buf.data(), k);
    store.write(pos + done, buf.data(), static_cast<int64_t>(k));
    done += static_cast<int64_t>(k);
  }
}

std::string* textElement(Engine& e, int64_t pos) {
  auto& list = e.stores.strArray;
  if (pos < 0) listIndexError(pos);
  return pos < static_cast<int64_t>(list.size()) ? &list[pos] : nullptr;
}

FixString* fixedElement(Engine& e, int64_t pos) {
  Stores& st = e.stores;
  if (pos < 0) listIndexError(pos);
  if (pos >= static_cast<int64_t>(st.fixArray.size())) return nullptr;
  uint32_t rec = st.fixArray[pos];
  return rec < st.fixPool.size() ? &st.fixPool[rec] : nullptr;
}

// A fixed-length text with spaces up to its declared length.
std::string padded(const FixString& f) {
  std::string t = f.text;
  if (static_cast<int64_t>(t.size()) < f.length) t.resize(static_cast<size_t>(f.length), ' ');
  return t;
}

void streamWriteElements(Engine& e, MemberCall& m) {
  int type = m.args.elemType;
  int64_t pos = m.args.elemPos, c = intArg(m, 0);
  if (type < 0 || c <= 0) return;
  Stream& s = stream(e, m);
  if (type >= 1 && type <= 7) return storeToStream(e, s, type, pos, c * kElemSize[type]);
  for (int64_t k = 0; k < c; ++k) {
    if (type == 0) {
      if (std::string* t = textElement(e, pos + k)) s.write(t->data(), t->size());
    } else if (type == 8) {
      if (FixString* f = fixedElement(e, pos + k)) {
        std::string t = padded(*f);
        s.write(t.data(), t.size());
      }
    }
  }
}

// Text elements are replaced in place: each reads as many bytes as it holds
// (fixed-length ones their declared length), spaces where the stream ends.
void streamReadElements(Engine& e, MemberCall& m) {
  int type = m.args.elemType;
  int64_t pos = m.args.elemPos, c = intArg(m, 0);
  if (type < 0 || c <= 0) return;
  Stream& s = stream(e, m);
  if (type >= 1 && type <= 7) return streamToStore(e, s, type, pos, c * kElemSize[type], false);
  for (int64_t k = 0; k < c; ++k) {
    if (type == 0) {
      std::string* t = textElement(e, pos + k);
      if (!t || t->empty()) continue;
      std::string v = readText(e, s, static_cast<int64_t>(t->size()), static_cast<int64_t>(t->size()));
      storeString(e.memory(), *t, std::move(v));
    } else if (type == 8) {
      if (FixString* f = fixedElement(e, pos + k)) f->text = readText(e, s, f->length, f->length);
    }
  }
}

// The elements of one array field of one record: kinds 14 to 20 as bytes of
// the numeric store, kind 21 as fixed-length texts of the first element's
// length; the record's share of a record array's field starts at its
// element number times the field's share.
void fieldElements(Engine& e, MemberCall& m, bool write) {
  const MemberArgs& a = m.args;
  if (a.fieldRecord < 0 || a.fieldKind < 14 || a.fieldKind > 21) return;
  Stream& s = stream(e, m);
  Record& r = recordAt(e, a.fieldRecord);
  if (a.field >= static_cast<int>(r.fieldArrays.size())) fail("Field index out of range (" + std::to_string(a.field) + ")");
  int array = r.fieldArrays[a.field];
  int64_t share = a.field < static_cast<int>(r.fieldShares.size()) ? r.fieldShares[a.field] : 0;
  int type = a.fieldKind - 13;
  if (array < 0 || array >= kArraysPerType) return;
  const ArrayDesc& d = e.stores.desc[type][array];
  int64_t t = d.mult[0];
  int64_t first = d.base + a.fieldElement * share;
  if (t <= 0) return;
  if (type <= 7) {
    int64_t bytes = t * kElemSize[type];
    if (write)
      storeToStream(e, s, type, first, bytes);
    else
      streamToStore(e, s, type, first, bytes, true);
    return;
  }
  FixString* head = fixedElement(e, d.base);
  int64_t length = head ? head->length : 0;
  if (length <= 0) return;
  for (int64_t k = 0; k < t; ++k) {
    FixString* f = fixedElement(e, first + k);
    if (!f) break;
    if (write) {
      std::string text = padded(*f);
      text.resize(static_cast<size_t>(length), ' ');
      s.write(text.data(), text.size());
    } else {
      std::string text = readText(e, s, length, length);
      text.resize(static_cast<size_t>(std::min<int64_t>(length, f->length)));
      f->text = std::move(text);
    }
  }
}

void streamWriteFieldElements(Engine& e, MemberCall& m) { fieldElements(e, m, true); }
void streamReadFieldElements(Engine& e, MemberCall& m) { fieldElements(e, m, false); }

// ---- Opening and closing file streams ----

// Closes the file of a slot's stream and forgets its handle.
void closeSlot(Engine& e, int64_t number) {
  Instance& i = objectAt(e, cls::FileStream, number);
  if (i.data && i.data->body) {
    auto& f = static_cast<FileStream&>(*i.data->body);
    if (f.handle) dropHandle(e, f.handle);
    i.data->body.reset();
  }
  emptySlot(e, cls::FileStream, number);
}

// The new stream replaces the slot's content only once its file is open;
// the expression form yields 0 instead of the error and leaves the slot.
void fileOpen(Engine& e, MemberCall& m) {
  const std::string& name = m.args.str[0];
  int32_t modeValue = m.ev ? roundInt(m.args.num[1]) : intArg(m, 1);
  uint16_t mode = static_cast<uint16_t>(modeValue | 0x40);
  std::unique_ptr<FileStream> body;
  try {
    bool writes = mode == 0xFFFF || (mode & 3) != 0;
    if (writes && !sandboxAllows(e, hostPath(name, NameUse::Create)))
      fail(std::string(mode == 0xFFFF ? "Cannot create file " : "Cannot open file ") + name);
    body = std::make_unique<FileStream>(openStreamFile(name, mode));
    if (e.options.sandbox) body->limit = kSandboxFileLimit;
  } catch (const BasError&) {
    if (!m.ev) throw;
    pushNumber(m, 0);
    return;
  }
  const ClassObjects& co = e.objects.classes[cls::FileStream];
  if (m.number >= 0 && m.number < static_cast<int64_t>(co.slotTable.size()) && co.slotTable[m.number])
    closeSlot(e, m.number);
  uint32_t record = newSlotObject(e, cls::FileStream, m.number);
  dataOf(e.objects.records[record]).body = std::move(body);
  pushNumber(m, -1);
}

void fileClose(Engine& e, MemberCall& m) { closeSlot(e, m.number); }

// A handle of the engine's handle table, made on first request and freed by
// Close; the compatibility layer's file functions accept it.
void fileHandle(Engine& e, MemberCall& m) {
  auto& f = static_cast<FileStream&>(stream(e, m));
  if (!f.handle) f.handle = newFileHandle(e, f.fd(), m.record(e));
  pushNumber(m, static_cast<int32_t>(f.handle));
}

}  // namespace

Stream* streamAt(Engine& e, int cls, int64_t number) {
  Instance& i = objectAt(e, cls, number);
  if (cls == cls::MemoryStream) {
    auto& s = bodyOf<MemoryStream>(i);
    s.attach(e);
    return &s;
  }
  InstanceData& d = dataOf(i);
  if (!d.body) fail("Object not found: class 46 (filestream) number " + std::to_string(number) + " (an empty slot)");
  return static_cast<Stream*>(d.body.get());
}

FileStream* fileStreamOfHandle(Engine& e, uint32_t handle) {
  const HandleEntry* h = findHandle(e, handle);
  if (!h || h->kind != HandleEntry::File || h->record >= e.objects.records.size()) return nullptr;
  InstanceData& d = dataOf(e.objects.records[h->record]);
  return dynamic_cast<FileStream*>(d.body.get());
}

void addFileStreamMembers(std::vector<MemberRow>& rows) {
#include "objects/filestream.def"
}

void addMemoryStreamMembers(std::vector<MemberRow>& rows) {
#include "objects/memorystream.def"
}

}  // namespace bas
