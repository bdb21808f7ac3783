"""Echo client: client.py lines|bulk PORT COUNT. Sends COUNT lines (lines)
or COUNT bytes in 32 KB pieces (bulk) from one thread while the main thread
reads the echo (or both sides would stall once the buffers fill), checks
it, and prints the seconds from connect to the last byte."""
import socket
import sys
import threading
import time

mode, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for _ in range(500):
    try:
        c = socket.create_connection(("127.0.0.1", port))
        break
    except ConnectionRefusedError:
        time.sleep(0.01)
else:
    sys.exit("no server")
start = time.perf_counter()


def send():
    if mode == "lines":
        batch = []
        for i in range(count):
            batch.append(b"line %d\n" % i)
            if len(batch) == 1000:
                c.sendall(b"".join(batch))
                batch = []
        c.sendall(b"".join(batch))
    else:
        piece = b"x" * 32768
        left = count
        while left > 0:
            n = min(left, len(piece))
            c.sendall(piece[:n])
            left -= n
    c.shutdown(socket.SHUT_WR)


t = threading.Thread(target=send)
t.start()
if mode == "lines":
    f = c.makefile("rb")
    for i in range(count):
        if f.readline() != b"line %d\n" % i:
            sys.exit("wrong line %d" % i)
else:
    got = 0
    while got < count:
        data = c.recv(1 << 20)
        if not data:
            sys.exit("short echo: %d" % got)
        got += len(data)
t.join()
print("%.3f" % (time.perf_counter() - start))
