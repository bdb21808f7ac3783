/* BYTE Sieve of Eratosthenes: 8191 flags, 1899 primes, repeated. */
#include <stdio.h>

#define ITERATIONS 300
#define SIZE 8190

static volatile unsigned char flags[SIZE + 1];

int main(void) {
  int count = 0;
  for (int it = 0; it < ITERATIONS; it++) {
    count = 0;
    for (int i = 0; i <= SIZE; i++) flags[i] = 1;
    for (int i = 0; i <= SIZE; i++) {
      if (flags[i]) {
        /* Flag i stands for the odd number 2i + 3: i = 0 is 3, i = 1 is 5. */
        int prime = i + i + 3;
        /* Index i + prime is 3 * prime; steps of prime skip even multiples. */
        for (int k = i + prime; k <= SIZE; k += prime) flags[k] = 0;
        count++;
      }
    }
  }
  printf("%d\n", count);
  return 0;
}
