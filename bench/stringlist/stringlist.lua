-- Loads a 1,000,000-line file, sorts it ignoring case, saves it with CR LF
-- line ends, loads the saved file and compares; prints the count, the first
-- and last lines and the comparison (-1 equal).
local lines, keys = {}, {}
for line in io.lines("lines.txt") do
  lines[#lines + 1] = line
end
for i, line in ipairs(lines) do keys[line] = line:lower() end
table.sort(lines, function(a, b) return keys[a] < keys[b] end)
local f = io.open("sorted.txt", "wb")
f:write(table.concat(lines, "\r\n"), "\r\n")
f:close()
print(#lines)
print(lines[1])
print(lines[#lines])
local same, n = true, 0
for line in io.lines("sorted.txt") do
  n = n + 1
  if line:gsub("\r$", "") ~= lines[n] then same = false end
end
print((same and n == #lines) and -1 or 0)
