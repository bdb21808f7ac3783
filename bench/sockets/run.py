#!/usr/bin/env python3
"""Socket benchmark: an echo server in basrt (echo.basm) and in Python
(echo.py), each driven by the Python client (client.py) with 10^5 lines
and with 1 GB in 32 KB pieces. Prints the median seconds of several runs.

  bench/sockets/run.py BUILD_DIR [--runs N] [--bytes N] [--lines N]

It runs inside a private network namespace of its own (unshare -rn, the
loopback interface brought up), so the servers listen only there."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PORT = 5099


def enter_namespace():
    if os.environ.get("BASRT_BENCH_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    env = dict(os.environ, BASRT_BENCH_NETNS="1")
    os.execvpe("unshare", ["unshare", "-rn", sys.executable] + sys.argv, env)


def one_run(server, mode, count, python):
    srv = subprocess.Popen(server + [mode, str(PORT)])
    try:
        out = subprocess.run([python, os.path.join(HERE, "client.py"), mode, str(PORT), str(count)],
                             check=True, text=True, capture_output=True, timeout=600).stdout
    finally:
        srv.wait(timeout=60)
    return float(out.strip())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--bytes", type=int, default=1 << 30)
    ap.add_argument("--lines", type=int, default=100000)
    a = ap.parse_args()
    enter_namespace()
    python = sys.executable
    work = tempfile.mkdtemp(prefix="basrt-sockbench-")
    exe = os.path.join(work, "echo")
    subprocess.run([os.path.join(a.build, "bas"), "bundle", os.path.join(HERE, "echo.basm"), "-o", exe,
                    "--engine", os.path.join(a.build, "basrt")], check=True)
    servers = {"basrt": [exe], "python": [python, os.path.join(HERE, "echo.py")]}
    print("| echo | basrt (s) | Python (s) | ratio |")
    print("|---|---|---|---|")
    for mode, count, label in (("lines", a.lines, f"{a.lines} lines"), ("bulk", a.bytes, f"{a.bytes} bytes")):
        med = {}
        for name, server in servers.items():
            med[name] = statistics.median(one_run(server, mode, count, python) for _ in range(a.runs))
        print(f"| {label} | {med['basrt']:.3f} | {med['python']:.3f} | {med['basrt'] / med['python']:.2f} |",
              flush=True)


if __name__ == "__main__":
    main()
