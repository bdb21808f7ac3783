/* Sets and reads a structure field a million times, counting the reads that
   give back what was set (volatile, so the loop stays a loop). */
#include <stdio.h>

struct form { int left; };

int main(void) {
  volatile struct form f = {0};
  int n = 0;
  for (int i = 1; i <= 1000000; ++i) {
    f.left = i;
    if (f.left == i) ++n;
  }
  printf("%d\n", n);
  return 0;
}
