# 10^6 calls of a trivial C function (int in, int out) through ctypes.
import ctypes
import os

lib = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(__file__)), "libffibench.so"))
add_one = lib.add_one
add_one.argtypes = [ctypes.c_int32]
add_one.restype = ctypes.c_int32
x = 0
for _ in range(1000000):
    x = add_one(x)
print(x)
