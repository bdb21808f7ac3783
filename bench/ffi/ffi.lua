-- 10^6 calls of a trivial C function (int in, int out) through LuaJIT's FFI.
local ffi = require("ffi")
ffi.cdef("int32_t add_one(int32_t v);")
local dir = arg[0]:match("(.*/)") or "./"
local lib = ffi.load(dir .. "libffibench.so")
local x = 0
for _ = 1, 1000000 do
  x = lib.add_one(x)
end
print(x)
