#!/usr/bin/env python3
"""The chat server example (examples/chat.basm) with Python clients: three
clients join, talk and leave; each hears the others' lines and who comes
and goes. Runs in a private network namespace of its own (a new user and
network namespace, the loopback interface brought up); exits 77 (skipped)
where none can be made.

  tests/sockets/chat_example.py BAS ENGINE EXAMPLE"""
import ctypes
import fcntl
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

CLONE_NEWUSER, CLONE_NEWNET = 0x10000000, 0x40000000
SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
PORT = 5070


def private_network():
    uid, gid = os.getuid(), os.getgid()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        if libc.unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0:
            return False
        try:
            with open("/proc/self/setgroups", "w") as f:
                f.write("deny")
        except OSError:
            pass
        with open("/proc/self/uid_map", "w") as f:
            f.write(f"{uid} {uid} 1\n")
        with open("/proc/self/gid_map", "w") as f:
            f.write(f"{gid} {gid} 1\n")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    req = struct.pack("16sh", b"lo", 0)
    flags = struct.unpack("16sh", fcntl.ioctl(s, SIOCGIFFLAGS, req))[1]
    fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh", b"lo", flags | IFF_UP))
    s.close()
    return True


class Client:
    def __init__(self):
        for _ in range(500):
            try:
                self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
                break
            except ConnectionRefusedError:
                time.sleep(0.01)
        self.file = self.sock.makefile("rb")

    def say(self, text):
        self.sock.sendall(text.encode() + b"\n")

    def hear(self):
        return self.file.readline().decode().rstrip("\n")

    def close(self):
        self.file.close()
        self.sock.close()


def expect(got, wanted):
    if got != wanted:
        sys.exit(f"expected {wanted!r}, got {got!r}")


def main():
    bas, engine, example = sys.argv[1:4]
    try:
        ok = private_network()
    except OSError:
        ok = False
    if not ok:
        print("skipped: no private network namespace can be made here (user namespaces unavailable)")
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="basrt-chat-")
    exe = os.path.join(work, "chat")
    subprocess.run([bas, "bundle", example, "-o", exe, "--engine", engine], check=True)
    server = subprocess.Popen([exe, str(PORT)], stdout=subprocess.PIPE, text=True)
    try:
        a = Client()
        expect(a.hear(), "welcome, you are 0")
        b = Client()
        expect(b.hear(), "welcome, you are 1")
        expect(a.hear(), "1 joined")
        c = Client()
        expect(c.hear(), "welcome, you are 2")
        expect(a.hear(), "2 joined")
        expect(b.hear(), "2 joined")
        a.say("hello from a")
        expect(b.hear(), "0: hello from a")
        expect(c.hear(), "0: hello from a")
        # a line in two pieces, with a carriage return, arrives whole
        b.sock.sendall(b"half ")
        time.sleep(0.1)
        b.sock.sendall(b"and half\r\n")
        expect(a.hear(), "1: half and half")
        expect(c.hear(), "1: half and half")
        c.close()
        expect(a.hear(), "2 left")
        expect(b.hear(), "2 left")
        d = Client()
        expect(d.hear(), "welcome, you are 2")
        expect(a.hear(), "2 joined")
        d.say("two lines\nat once")
        d.say("")
        expect(a.hear(), "2: two lines")
        expect(a.hear(), "2: at once")
        expect(a.hear(), "2: ")
        for x in (a, b, d):
            x.close()
    finally:
        server.kill()
        server.wait()
    expect(server.stdout.read(), f"chat: listening on port {PORT}\n")
    print("chat example: ok")


if __name__ == "__main__":
    main()
