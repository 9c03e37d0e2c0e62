#!/usr/bin/env python3
"""An engine that owns a profile as the page engine does (both locks on the
profile folder's lock file, its join socket), named as the page engine is,
and that answers the engines that ask it to draw for a copy in one way of
being stuck:

  never    it reads the request and never answers;
  connect  it draws for the copy (connects to the copy's control and proves
           the token there, as the owner does) but never answers the
           engine that asked.

fake_profile_owner.py FOLDER MODE READY [--quit-after-asked SECONDS]

It takes the lock as soon as it is free (waiting for it as long as another
holds it), then listens, and writes its pid into READY. With
--quit-after-asked it ends that long after the first request came in."""
import argparse
import ctypes
import fcntl
import hashlib
import hmac
import os
import secrets
import socket
import threading
import time

PR_SET_NAME = 15


def take_lock(folder):
    lock = os.open(os.path.join(folder, "engine.lock"), os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(lock, fcntl.LOCK_EX)
    fcntl.lockf(lock, fcntl.LOCK_EX)
    return lock


def listen(folder):
    path = os.path.join(folder, "engine.sock")
    if os.path.exists(path):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(16)
    return listener


def read_line(stream):
    line = stream.readline()
    return line.decode().rstrip("\n").split(" ")


def draw_for(port, token):
    """Proves the token to the control on `port` as the engine does, and
    keeps the channel."""
    control = socket.create_connection(("127.0.0.1", port))
    stream = control.makefile("rb")
    challenge = secrets.token_hex(32).upper()
    control.sendall(f"hello {challenge} {os.getpid()}\n".encode())
    verb, theirs, _ = read_line(stream)
    assert verb == "challenge"
    message = f"engine {challenge} {theirs}".encode()
    proof = hmac.new(token.encode(), message, hashlib.sha256).hexdigest().upper()
    control.sendall(f"proof {proof}\n".encode())
    return control


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("mode", choices=["never", "connect"])
    parser.add_argument("ready")
    parser.add_argument("--quit-after-asked", type=float)
    args = parser.parse_args()
    ctypes.CDLL(None).prctl(PR_SET_NAME, b"webkit-host", 0, 0, 0)

    lock = take_lock(args.folder)
    listener = listen(args.folder)
    with open(args.ready + ".new", "w") as ready:
        ready.write(f"{os.getpid()}\n")
    os.rename(args.ready + ".new", args.ready)

    kept = []
    while True:
        joiner, _ = listener.accept()
        kept.append(joiner)
        if args.quit_after_asked is not None and len(kept) == 1:
            threading.Timer(args.quit_after_asked, os._exit, [0]).start()
        verb, port, token = read_line(joiner.makefile("rb"))
        if verb == "join" and args.mode == "connect":
            kept.append(draw_for(int(port), token))
    os.close(lock)


if __name__ == "__main__":
    main()
