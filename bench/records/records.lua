-- Records workload: fields of an array of records read and written in a loop.
local N = 1000
local PASSES = 2000

local recs = {}
for i = 0, N - 1 do recs[i] = {key = 0, weight = 0.0, hits = 0} end
for i = 0, N - 1 do
  recs[i].key = i
  recs[i].weight = i * 0.5
  recs[i].hits = 0
end
for p = 1, PASSES do
  for i = 0, N - 1 do
    recs[i].hits = recs[i].hits + (recs[i].key + p) % 7
    recs[i].weight = recs[i].weight * 0.5 + recs[i].key
  end
end
local hits, weight = 0, 0.0
for i = 0, N - 1 do
  hits = hits + recs[i].hits
  weight = weight + recs[i].weight
end
print(hits)
print(math.floor(weight))
