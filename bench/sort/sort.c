/* Array sort with the language's own sort (qsort): pseudo-random integers,
   sorted several times, then checked. */
#include <stdio.h>
#include <stdlib.h>

#define N 100000
#define REPEAT 5

static int a[N];

static int compare(const void* p, const void* q) {
  int x = *(const int*)p, y = *(const int*)q;
  return (x > y) - (x < y);
}

int main(void) {
  int x = 42;
  for (int r = 0; r < REPEAT; r++) {
    for (int i = 0; i < N; i++) {
      x = (x * 75 + 74) % 65537;
      a[i] = x;
    }
    qsort(a, N, sizeof a[0], compare);
  }
  int bad = 0;
  for (int i = 0; i < N - 1; i++)
    if (a[i] > a[i + 1]) bad++;
  printf("%d\n%d\n%d\n%d\n", a[0], a[N / 2], a[N - 1], bad);
  return 0;
}
