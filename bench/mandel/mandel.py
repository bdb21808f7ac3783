# Mandelbrot set over a small grid, printed as text: nested counted loops
# with integer and real arithmetic.
WIDTH = 64
HEIGHT = 32
MAXITER = 5000

total = 0
for y in range(HEIGHT):
    ci = y * 2.4 / HEIGHT - 1.2
    row = ""
    for x in range(WIDTH):
        cr = x * 3.2 / WIDTH - 2.2
        zr = 0.0
        zi = 0.0
        i = 0
        while i < MAXITER and zr * zr + zi * zi <= 4.0:
            t = zr * zr - zi * zi + cr
            zi = 2.0 * zr * zi + ci
            zr = t
            i += 1
        total += i
        if i == MAXITER:
            row = row + "#"
        elif i > 8:
            row = row + "+"
        else:
            row = row + "."
    print(row)
print(total)
