/* String building and scanning: concatenation, MID-style slices, substring
   search and length, in loops. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define REPEAT 200
#define LENGTH 5000

int main(void) {
  long total_len = 0, count = 0, hits = 0;
  for (int r = 1; r <= REPEAT; r++) {
    size_t len = 0, cap = 16;
    char* s = malloc(cap);
    s[0] = 0;
    for (int i = 1; i <= LENGTH; i++) {
      /* len + 2 leaves room for the new letter and the terminator; cap doubles from 16 up to 8192
         for 5000 letters. */
      if (len + 2 > cap) s = realloc(s, cap *= 2);
      /* Letters cycle with step 7 through A to Z; for r = 1, i = 1 gives 8, so 'I'. */
      s[len++] = (char)(65 + (i * 7 + r) % 26);
      s[len] = 0;
    }
    for (size_t i = 0; i < strlen(s); i++)
      if (s[i] == 'Q') count++;
    for (char* p = strstr(s, "AHO"); p; p = strstr(p + 1, "AHO")) hits++;
    total_len += (long)strlen(s);
    free(s);
  }
  printf("%ld\n%ld\n%ld\n", total_len, count, hits);
  return 0;
}
