#!/usr/bin/env python3
"""Floods a running Quillet's single-instance socket with connections that never send a line, while a
thread pings the app's inspection socket every 50 ms, and prints how the event loop answered and how many
descriptors the app held.

Run by scripts/socket-flood.sh inside the test session: socket_flood.py APP [--seconds S] [--connections N]
"""
import argparse
import os
import resource
import signal
import socket
import subprocess
import sys
import threading
import time


def ask(path, line, timeout):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(path)
        s.sendall(line + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
        return answer.strip()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * share))] if ordered else 0.0


class Pinger(threading.Thread):
    """Pings every 50 ms; a ping unanswered within 10 s counts as 10,000 ms."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.samples, self.stop = path, [], threading.Event()

    def run(self):
        next_at = time.monotonic()
        while not self.stop.is_set():
            started = time.monotonic()
            try:
                answered = ask(self.path, b"ping", 10) == b"pong"
            except OSError:
                answered = False
            self.samples.append((time.monotonic() - started) * 1000 if answered else 10000.0)
            next_at += 0.05
            time.sleep(max(0.0, next_at - time.monotonic()))


def descriptors(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--connections", type=int, default=19000)
    options = parser.parse_args()

    runtime = os.environ["XDG_RUNTIME_DIR"]
    instance_path = os.path.join(runtime, "quillet.sock")
    inspect_path = os.path.join(runtime, "socket-flood-inspect.sock")
    environment = dict(os.environ, QUILLET_INSPECT_SOCKET=inspect_path, QT_QPA_PLATFORM="offscreen",
                       QT_QUICK_BACKEND="software")
    app = subprocess.Popen([options.app], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while True:
            try:
                if ask(inspect_path, b"ping", 5) == b"pong":
                    break
            except OSError:
                pass
            if time.monotonic() > deadline or app.poll() is not None:
                print("the app did not answer its inspection socket", file=sys.stderr)
                return 2
            time.sleep(0.2)

        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        quiet = Pinger(inspect_path)
        quiet.start()
        time.sleep(3)
        quiet.stop.set()
        quiet.join()

        pinger = Pinger(inspect_path)
        pinger.start()
        held, opened, refused, most_descriptors = [], 0, 0, descriptors(app.pid)
        delivered, attempted = 0, 0
        ends = time.monotonic() + options.seconds
        next_message = time.monotonic() + 1
        while time.monotonic() < ends:
            # Top the flood up to its size; connections the app closed are dropped and replaced.
            while len(held) < options.connections and time.monotonic() < ends:
                try:
                    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                except OSError:  # out of descriptors: the flood is as large as this process may hold
                    break
                s.setblocking(False)
                try:
                    s.connect(instance_path)
                except BlockingIOError:
                    pass
                except OSError:
                    refused += 1
                    s.close()
                    break
                held.append(s)
                opened += 1
                if opened % 500 == 0:
                    most_descriptors = max(most_descriptors, descriptors(app.pid))
            alive = []
            for s in held:
                try:
                    if s.recv(1) == b"":
                        s.close()
                        continue
                except BlockingIOError:
                    pass
                except OSError:
                    s.close()
                    continue
                alive.append(s)
            held = alive
            most_descriptors = max(most_descriptors, descriptors(app.pid))
            if time.monotonic() >= next_message:
                # A well-formed message still gets through while the flood goes on.
                attempted += 1
                try:
                    delivered += ask(instance_path, b'{"activate":true}', 20) == b"ok"
                except OSError:
                    pass
                next_message = time.monotonic() + 1
            time.sleep(0.05)
        pinger.stop.set()
        pinger.join()
        for s in held:
            s.close()

        print(f"quiet: {len(quiet.samples)} pings, max {max(quiet.samples):.1f} ms, "
              f"p99 {percentile(quiet.samples, 0.99):.1f} ms")
        print(f"flood of {options.seconds:.0f} s: {opened} connections opened ({refused} refused), "
              f"{len(pinger.samples)} pings, max {max(pinger.samples):.1f} ms, "
              f"p99 {percentile(pinger.samples, 0.99):.1f} ms, over 100 ms {sum(v > 100 for v in pinger.samples)}")
        print(f"app descriptors at most {most_descriptors}; messages delivered during the flood {delivered} of "
              f"{attempted}")
        return 0
    finally:
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


if __name__ == "__main__":
    sys.exit(main())
