"""A stand-in for the office helper: speaks its protocol, takes its arguments, its lock and its socket,
and "converts" by writing "converted(<source content>)" as the result.

Its "office" is a sleeping child that, like the real office, dies with the helper; its process id is
written to office.pid in the runtime folder, the helper's own to the lock file. Each request is logged
to the record file as one line of fields separated by 0x1f: helper pid, source, result, export filter,
import filter.

Behaviours: convert; fail (answers "source file could not be loaded"); hang (never answers); die
(ends without an answer, as when the office crashes).
"""

import argparse
import ctypes
import fcntl
import os
import signal
import socket
import subprocess
import sys
import threading
import time


def die_with_parent(parent):
    ctypes.CDLL(None).prctl(1, signal.SIGKILL, 0, 0, 0)
    if os.getppid() != parent:
        os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--lifeline", "--folder", "--profile", "--office", "--idle", "--record", "--behaviour"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    lifeline = int(options.lifeline)

    def watch():
        try:
            while os.read(lifeline, 64):
                pass
        finally:
            os._exit(0)
    threading.Thread(target=watch, daemon=True).start()

    lock = os.open(os.path.join(options.folder, "office.lock"), os.O_RDWR | os.O_CREAT, 0o600)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        return 0
    os.ftruncate(lock, 0)
    os.write(lock, str(os.getpid()).encode())

    helper = os.getpid()
    office = subprocess.Popen(["sleep", "3600"], preexec_fn=lambda: die_with_parent(helper))
    with open(os.path.join(options.folder, "office.pid"), "w") as pid_file:
        pid_file.write(str(office.pid))

    path = os.path.join(options.folder, "office.sock")
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    server.settimeout(float(options.idle))
    while True:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            break
        with connection:
            data = b""
            while data.count(b"\0") < 5:
                data += connection.recv(4096)
            fields = [f.decode() for f in data.split(b"\0")[:5]]
            with open(options.record, "a") as record:
                record.write("\x1f".join([str(os.getpid())] + fields[1:]) + "\n")
            if options.behaviour == "hang":
                time.sleep(3600)
            if options.behaviour == "die":
                os._exit(3)
            if options.behaviour == "fail":
                connection.sendall(b"error\0source file could not be loaded\0")
                continue
            with open(fields[1]) as source, open(fields[2], "w") as result:
                result.write("converted(%s)" % source.read())
            connection.sendall(b"ok\0")
    os.unlink(path)
    office.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
