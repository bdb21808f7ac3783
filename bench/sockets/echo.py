"""Echo server, the Python peer of echo.basm: echo.py lines|bulk PORT."""
import socket
import sys

mode, port = sys.argv[1], int(sys.argv[2])
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", port))
s.listen(5)
c, _ = s.accept()
if mode == "lines":
    f = c.makefile("rb")
    for line in f:
        if not line.endswith(b"\n"):
            break
        c.sendall(line)
else:
    while True:
        data = c.recv(32768)
        if not data:
            break
        c.sendall(data)
c.close()
