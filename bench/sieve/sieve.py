# BYTE Sieve of Eratosthenes: 8191 flags, 1899 primes, repeated.
ITERATIONS = 300
SIZE = 8190

flags = [0] * (SIZE + 1)
count = 0
for it in range(ITERATIONS):
    count = 0
    for i in range(SIZE + 1):
        flags[i] = 1
    for i in range(SIZE + 1):
        if flags[i]:
            prime = i + i + 3
            for k in range(i + prime, SIZE + 1, prime):
                flags[k] = 0
            count += 1
print(count)
