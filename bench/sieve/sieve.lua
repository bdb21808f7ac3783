-- BYTE Sieve of Eratosthenes: 8191 flags, 1899 primes, repeated.
local ITERATIONS = 300
local SIZE = 8190

local flags = {}
local count = 0
for _ = 1, ITERATIONS do
  count = 0
  for i = 0, SIZE do flags[i] = 1 end
  for i = 0, SIZE do
    if flags[i] ~= 0 then
      local prime = i + i + 3
      for k = i + prime, SIZE, prime do flags[k] = 0 end
      count = count + 1
    end
  end
end
print(count)
