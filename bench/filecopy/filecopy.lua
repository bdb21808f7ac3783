-- Copies a 100 MiB file through two open files, in pieces of 61440 bytes,
-- and prints the size of the copy.
local src = io.open("source.bin", "rb")
local dst = io.open("copy.bin", "wb")
while true do
  local piece = src:read(61440)
  if not piece then break end
  dst:write(piece)
end
print(dst:seek("end"))
src:close()
dst:close()
