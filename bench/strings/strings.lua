-- String building and scanning: concatenation, MID-style slices, substring
-- search and length, in loops.
local REPEAT = 200
local LENGTH = 5000

local total_len, count, hits = 0, 0, 0
for r = 1, REPEAT do
  local s = ""
  for i = 1, LENGTH do
    s = s .. string.char(65 + (i * 7 + r) % 26)
  end
  for i = 1, #s do
    if string.sub(s, i, i) == "Q" then count = count + 1 end
  end
  local p = string.find(s, "AHO", 1, true)
  while p do
    hits = hits + 1
    p = string.find(s, "AHO", p + 1, true)
  end
  total_len = total_len + #s
end
print(total_len)
print(count)
print(hits)
