-- Mandelbrot set over a small grid, printed as text: nested counted loops
-- with integer and real arithmetic.
local WIDTH = 64
local HEIGHT = 32
local MAXITER = 5000

local total = 0
for y = 0, HEIGHT - 1 do
  local ci = y * 2.4 / HEIGHT - 1.2
  local row = ""
  for x = 0, WIDTH - 1 do
    local cr = x * 3.2 / WIDTH - 2.2
    local zr, zi = 0.0, 0.0
    local i = 0
    while i < MAXITER and zr * zr + zi * zi <= 4.0 do
      local t = zr * zr - zi * zi + cr
      zi = 2.0 * zr * zi + ci
      zr = t
      i = i + 1
    end
    total = total + i
    if i == MAXITER then
      row = row .. "#"
    elseif i > 8 then
      row = row .. "+"
    else
      row = row .. "."
    end
  end
  print(row)
end
print(total)
