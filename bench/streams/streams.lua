-- Writes 10,000,000 32-bit numbers into a byte buffer, reads them back and
-- counts those that come back as written.
local pack, unpack = string.pack, string.unpack
local parts = {}
for i = 1, 10000000 do
  parts[i] = pack("<i4", i)
end
local s = table.concat(parts)
parts = nil
local n, pos = 0, 1
for i = 1, 10000000 do
  local v
  v, pos = unpack("<i4", s, pos)
  if v == i then n = n + 1 end
end
print(n)
