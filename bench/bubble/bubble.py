# Hand-written bubble sort of pseudo-random integers.
N = 3000

b = [0] * N
x = 42
for i in range(N):
    x = (x * 75 + 74) % 65537
    b[i] = x
for i in range(N - 1, 0, -1):
    for j in range(i):
        if b[j] > b[j + 1]:
            t = b[j]
            b[j] = b[j + 1]
            b[j + 1] = t
bad = 0
for i in range(N - 1):
    if b[i] > b[i + 1]:
        bad += 1
print(b[0])
print(b[N // 2])
print(b[N - 1])
print(bad)
