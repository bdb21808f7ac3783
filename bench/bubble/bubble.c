/* Hand-written bubble sort of pseudo-random integers. */
#include <stdio.h>

#define N 3000

static int b[N];

int main(void) {
  int x = 42;
  for (int i = 0; i < N; i++) {
    /* x stays in 0 to 65536, so x * 75 + 74 never overflows int. */
    x = (x * 75 + 74) % 65537;
    b[i] = x;
  }
  /* Each pass moves the largest of b[0..i] into b[i]; later passes stop before it. */
  for (int i = N - 1; i >= 1; i--)
    for (int j = 0; j < i; j++)
      if (b[j] > b[j + 1]) {
        int t = b[j];
        b[j] = b[j + 1];
        b[j + 1] = t;
      }
  int bad = 0;
  for (int i = 0; i < N - 1; i++)
    if (b[i] > b[i + 1]) bad++;
  printf("%d\n%d\n%d\n%d\n", b[0], b[N / 2], b[N - 1], bad);
  return 0;
}
