# Sets and reads an attribute of a plain object a million times, counting
# the reads that give back what was set.
class Form:
    pass

f = Form()
f.left = 0
n = 0
for i in range(1, 1000001):
    f.left = i
    if f.left == i:
        n += 1
print(n)
