/* Records workload: fields of an array of records read and written in a loop. */
#include <stdio.h>

#define N 1000
#define PASSES 2000

#pragma pack(push, 1)
struct Rec {
  int key;
  double weight;
  int hits;
};
#pragma pack(pop)

static volatile struct Rec recs[N];

int main(void) {
  for (int i = 0; i < N; i++) {
    recs[i].key = i;
    recs[i].weight = i * 0.5;
    recs[i].hits = 0;
  }
  for (int p = 1; p <= PASSES; p++)
    for (int i = 0; i < N; i++) {
      recs[i].hits = recs[i].hits + (recs[i].key + p) % 7;
      recs[i].weight = recs[i].weight * 0.5 + recs[i].key;
    }
  long hits = 0;
  double weight = 0.0;
  for (int i = 0; i < N; i++) {
    hits += recs[i].hits;
    weight += recs[i].weight;
  }
  printf("%ld\n%ld\n", hits, (long)weight);
  return 0;
}
