/* The trivial function the external-call benchmark calls: int in, int out. */
#include <stdint.h>

int32_t add_one(int32_t v) { return v + 1; }
