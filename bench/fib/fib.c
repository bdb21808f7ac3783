/* Recursive Fibonacci through function calls. */
#include <stdio.h>

#define N 30

/* noinline and noipa keep the calls real: no memoising or unrolling by the compiler. */
__attribute__((noinline, noipa)) static int fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

int main(void) {
  printf("%d\n", fib(N));
  return 0;
}
