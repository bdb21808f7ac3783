/* 10^6 calls of a trivial C function (int in, int out) through a pointer
   found with dlsym: the floor of what any call mechanism costs. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

int main(int argc, char** argv) {
  (void)argc;
  char path[4096];
  snprintf(path, sizeof path, "%s", argv[0]);
  char* slash = path;
  for (char* p = path; *p; ++p)
    if (*p == '/') slash = p + 1;
  snprintf(slash, sizeof path - (size_t)(slash - path), "libffibench.so");
  void* lib = dlopen(path, RTLD_NOW);
  if (!lib) return 1;
  int32_t (*volatile add_one)(int32_t) = (int32_t(*)(int32_t))dlsym(lib, "add_one");
  int32_t x = 0;
  for (int i = 0; i < 1000000; ++i) x = add_one(x);
  printf("%d\n", x);
  return 0;
}
