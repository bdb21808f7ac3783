-- Hand-written bubble sort of pseudo-random integers.
local N = 3000

local b = {}
local x = 42
for i = 0, N - 1 do
  x = (x * 75 + 74) % 65537
  b[i] = x
end
for i = N - 1, 1, -1 do
  for j = 0, i - 1 do
    if b[j] > b[j + 1] then
      local t = b[j]
      b[j] = b[j + 1]
      b[j + 1] = t
    end
  end
end
local bad = 0
for i = 0, N - 2 do
  if b[i] > b[i + 1] then bad = bad + 1 end
end
print(b[0])
print(b[math.floor(N / 2)])
print(b[N - 1])
print(bad)
