/* The library that the external-call tests call: one function per kind of
   argument and result, callbacks and faults. Built as libbasffitest.so. */
#include <stdint.h>
#include <string.h>

/* Results of every width. */
int32_t echo_int(int32_t v) { return v; }
int32_t add_one(int32_t v) { return v + 1; }
int32_t minus_two(void) { return -2; }
int32_t seventy_thousand(void) { return 70000; }

/* The high half of the 64-bit register: what a pointer parameter sees
   beyond an int's 32 bits. */
int32_t high_half(int64_t v) { return (int32_t)(v >> 32); }
/* The register as two 32-bit halves joined in a real, to show the whole
   value that arrived. */
double whole(int64_t v) { return (double)v; }

/* A 32-bit slot made of two 16-bit units (a structure of two shorts passed
   by value), and the two units seen as one unsigned number. */
struct Coord {
  int16_t x, y;
};
int32_t coord_x(struct Coord c) { return c.x; }
int32_t coord_y(struct Coord c) { return c.y; }
uint32_t slot_bits(uint32_t slot) { return slot; }
int32_t short_alone(int16_t v, int32_t next) { return v * 1000 + next; }

/* Reals. */
double add_real(double a, double b) { return a + b; }
double single_twice(float f) { return 2.0 * f; }
double mixed(int32_t a, double b, const char* s, float f, int32_t c) {
  return a + b + (double)strlen(s) * 100 + f + c * 10000;
}

/* Texts. */
int32_t upcase(char* s) {
  int32_t n = 0;
  for (; s[n]; ++n)
    if (s[n] >= 'a' && s[n] <= 'z') s[n] = (char)(s[n] - 'a' + 'A');
  return n;
}
const char* greeting(void) { return "abc"; }
const char* echo_str(const char* s) { return s; }
int32_t text_length(const char* s) { return (int32_t)strlen(s); }
int32_t address_fits(const void* p) { return (uintptr_t)p < ((uintptr_t)1 << 31); }

/* Many arguments: beyond the six argument registers. */
int32_t sum_many(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                 double x, int32_t i, int32_t j) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + (int32_t)(x * 100) + 1000 * i + 10000 * j;
}

/* Callbacks. */
typedef int32_t (*Callback2)(int32_t, int32_t);
int32_t call_twice(Callback2 cb, int32_t a) {
  int32_t first = cb(a, 1);
  int32_t second = cb(a, 2);
  return first * 1000 + second;
}
typedef int32_t (*Callback0)(void);
int32_t call_zero(Callback0 cb) { return cb(); }
typedef int32_t (*Callback6)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t call_six(Callback6 cb) { return cb(1, 2, 3, 4, 5, -6); }

/* Faults. */
int32_t read_at(intptr_t address) { return *(volatile int32_t*)address; }
int32_t write_at(intptr_t address) {
  *(volatile int32_t*)address = 1;
  return 0;
}
int32_t divide(int32_t a, int32_t b) {
  volatile int32_t d = b;
  return a / d;
}

/* A notification-icon data record read as the system reads one: 32-bit
   field i, and the tip text at byte 24. */
int32_t record_field(const int32_t* r, int32_t i) { return r[i]; }
const char* record_tip(const char* r) { return r + 24; }

/* A rectangle as the system takes one: its width. */
int32_t rect_width(const int32_t* r) { return r[2] - r[0]; }
