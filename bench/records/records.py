# Records workload: fields of an array of records read and written in a loop.
N = 1000
PASSES = 2000


class Rec:
    __slots__ = ("key", "weight", "hits")

    def __init__(self):
        self.key = 0
        self.weight = 0.0
        self.hits = 0


recs = [Rec() for _ in range(N)]
for i in range(N):
    recs[i].key = i
    recs[i].weight = i * 0.5
    recs[i].hits = 0
for p in range(1, PASSES + 1):
    for i in range(N):
        recs[i].hits = recs[i].hits + (recs[i].key + p) % 7
        recs[i].weight = recs[i].weight * 0.5 + recs[i].key
hits = 0
weight = 0.0
for i in range(N):
    hits = hits + recs[i].hits
    weight = weight + recs[i].weight
print(hits)
print(int(weight))
