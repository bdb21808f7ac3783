/* Mandelbrot set over a small grid, printed as text: nested counted loops
   with integer and real arithmetic. */
#include <stdio.h>

#define WIDTH 64
#define HEIGHT 32
#define MAXITER 5000

int main(void) {
  long total = 0;
  char row[WIDTH + 1];
  for (int y = 0; y < HEIGHT; y++) {
    double ci = y * 2.4 / HEIGHT - 1.2;
    for (int x = 0; x < WIDTH; x++) {
      double cr = x * 3.2 / WIDTH - 2.2;
      double zr = 0.0, zi = 0.0;
      int i = 0;
      while (i < MAXITER && zr * zr + zi * zi <= 4.0) {
        double t = zr * zr - zi * zi + cr;
        zi = 2.0 * zr * zi + ci;
        zr = t;
        i++;
      }
      total += i;
      row[x] = i == MAXITER ? '#' : i > 8 ? '+' : '.';
    }
    row[WIDTH] = 0;
    puts(row);
  }
  printf("%ld\n", total);
  return 0;
}
