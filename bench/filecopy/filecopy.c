/* Copies a 100 MiB file through two open files, in pieces of 61440 bytes,
   and prints the size of the copy. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
  static char buf[61440];
  int src = open("source.bin", O_RDONLY), dst = open("copy.bin", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (src < 0 || dst < 0) return 1;
  ssize_t n;
  while ((n = read(src, buf, sizeof buf)) > 0)
    if (write(dst, buf, n) != n) return 1;
  printf("%ld\n", (long)lseek(dst, 0, SEEK_END));
  return 0;
}
