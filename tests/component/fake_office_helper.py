"""A stand-in for the office helper: the real service (given by --service) with fake offices, so that
the service's start, pool, queue, time limit, retry and clean-up run as they do for users.

A fake office is a sleeping child process with a UNIX socket where the real office's pipe lies. It
"converts" by writing "converted(<source content>)" as the result; a source whose content begins with
one of these words behaves otherwise:
    fail   the office cannot load it
    hang   the office never finishes
    crash  the office dies on it
    slow   the conversion takes half a second (and fails as the office dies when it is killed)
Each office start appends "<service pid> <office pid>" to offices.txt beside the record file; each
conversion appends a line of fields separated by 0x1f to the record file: service pid, office pid,
source, result, export filter, import filter.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import time
import types


def load_service(path):
    module = types.ModuleType("tabulon_office")
    module.__file__ = path
    with open(path) as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--service", required=True)
    parser.add_argument("--record", required=True)
    options, rest = parser.parse_known_args()
    service = load_service(options.service)
    record = options.record
    offices = os.path.join(os.path.dirname(record), "offices.txt")

    class FakeOffice:
        def __init__(self, program, profile, temp, pipe_name):
            self.temp = temp
            self.pipe_name = pipe_name
            self.process = None
            self.pipe = None

        def alive(self):
            return self.process is not None and self.process.poll() is None

        def pipe_names(self):
            # Pipes a test names as shared with other services' offices, as a real office's pipe named
            # after its profile may be.
            shared = os.environ.get("TD_FAKE_SHARED_PIPES", "")
            return [self.pipe_name] + [name for name in shared.split(",") if name]

        def start(self):
            os.makedirs(self.temp, mode=0o700, exist_ok=True)
            self.process = subprocess.Popen(["sleep", "3600"])
            self.pipe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.pipe.bind(service.office_pipe_paths(self.pipe_name)[0])
            self.pipe.listen(1)
            with open(offices, "a") as out:
                out.write("%d %d\n" % (os.getpid(), self.process.pid))

        def convert(self, request):
            with open(record, "a") as out:
                out.write("\x1f".join([str(os.getpid()), str(self.process.pid), request.source, request.result,
                                       request.export_filter, request.import_filter]) + "\n")
            with open(request.source) as source:
                content = source.read()
            if content.startswith("fail"):
                raise service.ConversionError("source file could not be loaded")
            if content.startswith("crash"):
                self.process.kill()
                self.process.wait()
            if content.startswith("hang") or content.startswith("crash"):
                while self.alive():
                    time.sleep(0.02)
                raise service.OfficeStopped()
            if content.startswith("slow"):
                for _ in range(25):
                    if not self.alive():
                        raise service.OfficeStopped()
                    time.sleep(0.02)
            with open(request.result, "w") as result:
                result.write("converted(%s)" % content)

        def kill(self):
            if self.process is not None:
                self.process.kill()
                self.process.wait()
            self.process = None
            if self.pipe is not None:
                self.pipe.close()
                self.pipe = None
            service.remove_pipes(self.pipe_name)
            shutil.rmtree(self.temp, ignore_errors=True)

    return service.main(FakeOffice, rest)


if __name__ == "__main__":
    sys.exit(main())
