/* Loads a 1,000,000-line file, sorts it ignoring case, saves it with CR LF
   line ends, loads the saved file and compares; prints the count, the first
   and last lines and the comparison (-1 equal). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

static int compare(const void* a, const void* b) {
  return strcasecmp(*(char* const*)a, *(char* const*)b);
}

int main(void) {
  FILE* f = fopen("lines.txt", "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc(size + 1);
  if (fread(text, 1, size, f) != (size_t)size) return 1;
  fclose(f);
  text[size] = 0;
  size_t n = 0, cap = 1024;
  char** lines = malloc(cap * sizeof *lines);
  for (char* p = text; *p;) {
    char* end = strchr(p, '\n');
    if (end) *end = 0;
    if (n == cap) lines = realloc(lines, (cap *= 2) * sizeof *lines);
    lines[n++] = p;
    if (!end) break;
    p = end + 1;
  }
  qsort(lines, n, sizeof *lines, compare);
  f = fopen("sorted.txt", "wb");
  for (size_t i = 0; i < n; ++i) fprintf(f, "%s\r\n", lines[i]);
  fclose(f);
  printf("%zu\n%s\n%s\n", n, lines[0], lines[n - 1]);
  f = fopen("sorted.txt", "rb");
  fseek(f, 0, SEEK_END);
  long saved = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* again = malloc(saved + 1);
  if (fread(again, 1, saved, f) != (size_t)saved) return 1;
  fclose(f);
  again[saved] = 0;
  int same = 1;
  size_t k = 0;
  for (char* p = again; *p && k < n; ++k) {
    char* end = strstr(p, "\r\n");
    if (!end) break;
    *end = 0;
    if (strcmp(p, lines[k]) != 0) same = 0;
    p = end + 2;
  }
  printf("%d\n", same && k == n ? -1 : 0);
  return 0;
}
