/* Writes 10,000,000 32-bit numbers into a growing buffer, reads them back
   and counts those that come back as written. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  size_t cap = 8192, size = 0;
  unsigned char* buf = malloc(cap);
  for (int32_t i = 1; i <= 10000000; ++i) {
    if (size + 4 > cap) {
      cap += cap / 2;
      buf = realloc(buf, cap);
    }
    memcpy(buf + size, &i, 4);
    size += 4;
  }
  long n = 0;
  size_t pos = 0;
  for (int32_t i = 1; i <= 10000000; ++i) {
    int32_t v;
    memcpy(&v, buf + pos, 4);
    pos += 4;
    if (v == i) ++n;
  }
  printf("%ld\n", n);
  free(buf);
  return 0;
}
