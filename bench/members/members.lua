-- Sets and reads a table field a million times, counting the reads that
-- give back what was set.
local f = {left = 0}
local n = 0
for i = 1, 1000000 do
  f.left = i
  if f.left == i then n = n + 1 end
end
print(n)
