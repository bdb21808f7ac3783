# Array sort with the language's own sort: pseudo-random integers, sorted
# several times, then checked.
N = 100000
REPEAT = 5

a = [0] * N
x = 42
for r in range(REPEAT):
    for i in range(N):
        x = (x * 75 + 74) % 65537
        a[i] = x
    a.sort()
bad = 0
for i in range(N - 1):
    if a[i] > a[i + 1]:
        bad += 1
print(a[0])
print(a[N // 2])
print(a[N - 1])
print(bad)
