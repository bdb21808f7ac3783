-- Array sort with the language's own sort: pseudo-random integers, sorted
-- several times, then checked.
local N = 100000
local REPEAT = 5

local a = {}
local x = 42
for _ = 1, REPEAT do
  for i = 1, N do
    x = (x * 75 + 74) % 65537
    a[i] = x
  end
  table.sort(a)
end
local bad = 0
for i = 1, N - 1 do
  if a[i] > a[i + 1] then bad = bad + 1 end
end
print(a[1])
print(a[math.floor(N / 2) + 1])
print(a[N])
print(bad)
