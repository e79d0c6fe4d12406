#!/usr/bin/python3
"""The converter's office service: a per-user process that keeps a small pool of headless LibreOffice
instances warm and converts files with them, for every process of its user.

The component starts it on first use. It leaves its starter at once (a session of its own), serves
conversion requests on a UNIX socket in the user's private folder, several at a time, one per office,
and ends together with its offices after an idle time. Everything it and its offices make is private
(umask 077). A janitor process outlives it by a moment and removes what it leaves, however it ends:
its socket, lock, office pipes and work folders.

Protocol, over one connection per request: fields each ended by a NUL byte. A request is
    PROTOCOL, "convert", source path, result path, export filter, import filter, time limit in ms
or  PROTOCOL, "stop"
An empty export filter asks for the PDF export of the loaded document's kind; an empty import filter
lets the office detect the type. The answer is PROTOCOL, status, text, where status is one of
    ok, error (the text says why), stopped (the office stopped on this file twice),
    timeout (the time limit ran out; the office was killed), unavailable (no office could be started)
A connection closed without an answer means the service died.
"""

import argparse
import errno
import fcntl
import glob
import hashlib
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

PROTOCOL = "tabulon-office 2"
MAX_REQUEST = 1 << 16
REQUEST_FIELDS = {"convert": 5, "stop": 0}
# The office ends with this code after it made a new profile, expecting to be started again.
OFFICE_RESTART = 81
CONNECT_TIMEOUT = 120.0
# The exit code that tells the component to run the office once per conversion instead.
NO_UNO = 3
ACCEPT_POLL = 0.5

PDF_EXPORTS = (
    ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
    ("com.sun.star.text.TextDocument", "writer_pdf_Export"),
    ("com.sun.star.text.WebDocument", "writer_web_pdf_Export"),
    ("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
    ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"),
)


def log(text):
    sys.stderr.write("%s tabulon-office[%d]: %s\n" % (time.strftime("%Y-%m-%d %H:%M:%S"), os.getpid(), text))
    sys.stderr.flush()


class ConversionError(Exception):
    """The office could not convert the file; the text says why."""


class OfficeStopped(Exception):
    """The office died (crashed or was killed) during a request."""


class OfficeUnavailable(Exception):
    """The office could not be started."""


# The request/answer format, this side of it.

def read_request(connection):
    """The verb and its fields, or None for anything that is no complete request of this version."""
    data = b""
    fields = []
    while True:
        fields = data.split(b"\0")[:-1]
        if len(fields) >= 2:
            if fields[0].decode("utf-8", "replace") != PROTOCOL:
                return None
            verb = fields[1].decode("utf-8", "replace")
            count = REQUEST_FIELDS.get(verb)
            if count is None:
                return None
            if len(fields) >= 2 + count:
                return verb, [f.decode("utf-8", "surrogateescape") for f in fields[2:2 + count]]
        chunk = connection.recv(4096)
        if not chunk or len(data) > MAX_REQUEST:
            return None
        data += chunk


def send_answer(connection, status, text=""):
    try:
        connection.sendall(b"\0".join(f.encode("utf-8", "surrogateescape") for f in (PROTOCOL, status, text))
                           + b"\0")
    except OSError:
        pass  # the caller has gone; its conversion is done all the same


class Request:
    def __init__(self, source, result, export_filter, import_filter, timeout_ms):
        self.source = source
        self.result = result
        self.export_filter = export_filter
        self.import_filter = import_filter
        self.timeout = max(int(timeout_ms), 1) / 1000.0 if timeout_ms.isdigit() else 120.0


# One real office.

def file_url(path):
    import uno
    return uno.systemPathToFileUrl(os.path.abspath(path))


def properties(**values):
    from com.sun.star.beans import PropertyValue
    result = []
    for name, value in values.items():
        item = PropertyValue()
        item.Name = name
        item.Value = value
        result.append(item)
    return tuple(result)


def pdf_export(document):
    for service, name in PDF_EXPORTS:
        if document.supportsService(service):
            return name
    return "writer_pdf_Export"


def office_binary(program):
    """soffice.bin beside the office's start script: run directly, it stays our own child."""
    real = os.path.realpath(program)
    binary = os.path.join(os.path.dirname(real), "soffice.bin")
    return binary if os.access(binary, os.X_OK) else real


def office_pipe_paths(pipe_name):
    """Where the office's UNO pipe lies: it makes it in /tmp (else /var/tmp), named after the user."""
    return ["%s/OSL_PIPE_%d_%s" % (folder, os.getuid(), pipe_name) for folder in ("/tmp", "/var/tmp")]


def instance_pipe_name(profile_url):
    """The pipe by which an office finds a running office of the same profile. The office names it after
    the MD5 of the profile's URL in UTF-16, its bytes in hex without leading zeros, and leaves it behind
    when it is killed."""
    digest = hashlib.md5(profile_url.encode("utf-16-le"), usedforsecurity=False).digest()
    return "SingleOfficeIPC_" + "".join("%x" % byte for byte in digest)


class UnoOffice:
    """One headless office with a profile of its own, reached over a UNO pipe."""

    def __init__(self, program, profile, temp, pipe_name):
        self.program = program
        self.profile = profile
        self.temp = temp
        self.pipe_name = pipe_name
        # The office names its single-instance pipe after the profile's URL with links resolved.
        self.profile_url = file_url(os.path.realpath(profile))
        self.process = None
        self.desktop = None
        self.ending = threading.Lock()  # the time limit may kill it from another thread

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def pipe_names(self):
        """The pipes it makes: the one it accepts connections on, and its single-instance pipe."""
        return [self.pipe_name, instance_pipe_name(self.profile_url)]

    def start(self):
        import uno
        from com.sun.star.connection import NoConnectException
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe_name
        deadline = time.monotonic() + CONNECT_TIMEOUT
        self.process = self._run()
        while True:
            try:
                context = resolver.resolve(url)
                self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                               context)
                return
            except NoConnectException:
                code = self.process.poll()
                if code == OFFICE_RESTART:
                    self.process = self._run()
                elif code is not None or time.monotonic() > deadline:
                    self.kill()
                    raise OfficeUnavailable("LibreOffice could not be started (see the log)")
                time.sleep(0.05)

    def _run(self):
        os.makedirs(self.temp, mode=0o700, exist_ok=True)
        # Its temporary files, and what its libraries keep in the runtime folder, go with its own folder.
        environment = dict(os.environ, TMPDIR=self.temp, TMP=self.temp, TEMP=self.temp, XDG_RUNTIME_DIR=self.temp)
        args = [office_binary(self.program), "-env:UserInstallation=" + self.profile_url,
                "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
                "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe_name]
        # Its output goes to the service's log.
        return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=sys.stderr, stderr=sys.stderr,
                                env=environment)

    def convert(self, request):
        import uno
        from com.sun.star.io import IOException
        from com.sun.star.lang import IllegalArgumentException, DisposedException
        load = dict(Hidden=True, ReadOnly=True)
        if request.import_filter:
            load["FilterName"] = request.import_filter
        try:
            try:
                document = self.desktop.loadComponentFromURL(file_url(request.source), "_blank", 0,
                                                             properties(**load))
            except (IOException, IllegalArgumentException):
                document = None
            if document is None:
                if not self.alive():
                    raise OfficeStopped()
                raise ConversionError("source file could not be loaded")
            try:
                document.storeToURL(file_url(request.result),
                                    properties(FilterName=request.export_filter or pdf_export(document),
                                               Overwrite=True))
            except (IOException, IllegalArgumentException) as error:
                raise ConversionError("the result could not be written: " + (error.Message or "export failed"))
            finally:
                try:
                    document.close(True)
                except uno.getClass("com.sun.star.uno.Exception"):
                    pass
        except (DisposedException, uno.getClass("com.sun.star.uno.RuntimeException")) as error:
            if not self.alive() or isinstance(error, DisposedException):
                raise OfficeStopped()
            raise ConversionError("the office refused the file: " + (error.Message or type(error).__name__))
        except uno.getClass("com.sun.star.uno.Exception") as error:
            raise ConversionError("the office refused the file: " + (error.Message or type(error).__name__))

    def kill(self):
        with self.ending:
            if self.process is not None:
                try:
                    self.process.kill()
                except OSError:
                    pass
                self.process.wait()
            self.process = None
            self.desktop = None
            for name in self.pipe_names():
                remove_pipes(name)
            shutil.rmtree(self.temp, ignore_errors=True)


def listened_on(path):
    """True when a process listens on the UNIX socket at path (or when that cannot be told)."""
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    probe.setblocking(False)
    try:
        probe.connect(path)
        return True
    except ConnectionRefusedError:
        return False
    except OSError:
        return True  # a listener whose queue is full, or a socket we may not judge
    finally:
        probe.close()


def remove_pipes(pipe_name_pattern):
    """Removes our office pipes of that name that nobody listens on. A pipe named after a profile may be
    that of a live office of another service on the same profile (another runtime folder, one cache)."""
    for pattern in office_pipe_paths(pipe_name_pattern):
        for path in glob.glob(pattern):
            try:
                info = os.lstat(path)
                if stat.S_ISSOCK(info.st_mode) and info.st_uid == os.getuid() and not listened_on(path):
                    os.unlink(path)
            except OSError:
                pass


# The pool.

class Slot:
    def __init__(self, number, office):
        self.number = number
        self.office = office
        self.busy = False
        self.current = None  # the request being converted, for the time limit

    def ensure_started(self):
        if not self.office.alive():
            self.office.kill()  # what a dead office left
            log("starting office %d" % self.number)
            self.office.start()


class Pool:
    """The offices; a conversion takes a free one, a started one first, and waits while all are busy."""

    def __init__(self, offices):
        self.slots = [Slot(number, office) for number, office in enumerate(offices)]
        self.changed = threading.Condition()

    def acquire(self, deadline, number=None):
        with self.changed:
            while True:
                free = [s for s in self.slots if not s.busy and (number is None or s.number == number)]
                if free:
                    free.sort(key=lambda s: not s.office.alive())
                    free[0].busy = True
                    return free[0]
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(left)

    def release(self, slot):
        with self.changed:
            slot.busy = False
            slot.current = None
            self.changed.notify_all()

    def busy(self):
        with self.changed:
            return any(s.busy for s in self.slots)


class Service:
    def __init__(self, pool, idle):
        self.pool = pool
        self.idle = idle
        self.active = 0
        self.last_activity = time.monotonic()
        self.lock = threading.Lock()
        self.stopping = False
        self.first_office = threading.Event()

    def warm_up(self):
        """Starts the other offices once the first one runs, so that parallel work finds them warm."""
        self.first_office.wait()
        for slot_number in range(1, len(self.pool.slots)):
            if self.stopping:
                return
            slot = self.pool.acquire(time.monotonic() + 3600, slot_number)
            try:
                slot.ensure_started()
            except OfficeUnavailable as error:
                log(str(error))
            finally:
                self.pool.release(slot)

    def convert(self, request):
        """The status and text that answer a conversion request."""
        deadline = time.monotonic() + request.timeout
        for attempt in (1, 2):
            slot = self.pool.acquire(deadline)
            if slot is None:
                return "timeout", ""
            timer = None
            timed_out = threading.Event()
            try:
                slot.ensure_started()
                self.first_office.set()

                def expire(office=slot.office):
                    timed_out.set()
                    log("time limit reached converting %s; killing office %d" % (request.source, slot.number))
                    office.kill()
                timer = threading.Timer(max(deadline - time.monotonic(), 0), expire)
                timer.start()
                slot.office.convert(request)
                return "ok", ""
            except ConversionError as error:
                return ("timeout", "") if timed_out.is_set() else ("error", str(error))
            except OfficeUnavailable as error:
                self.first_office.set()
                return "unavailable", str(error)
            except OfficeStopped:
                if timer:
                    timer.cancel()
                slot.office.kill()
                if timed_out.is_set():
                    return "timeout", ""
                log("office %d stopped while converting %s%s" %
                    (slot.number, request.source, "; trying once more" if attempt == 1 else ""))
            finally:
                if timer:
                    timer.cancel()
                if timed_out.is_set():
                    slot.office.kill()
                self.pool.release(slot)
        return "stopped", ""

    def handle(self, connection):
        with connection:
            request = read_request(connection)
            if request is None:
                send_answer(connection, "error", "unknown request (expected %s)" % PROTOCOL)
            elif request[0] == "stop":
                self.stopping = True
                send_answer(connection, "ok")
            else:
                send_answer(connection, *self.convert(Request(*request[1])))
        with self.lock:
            self.active -= 1
            self.last_activity = time.monotonic()

    def idle_over(self):
        with self.lock:
            return self.active == 0 and (self.stopping or time.monotonic() - self.last_activity >= self.idle)

    def serve(self, server):
        server.settimeout(min(ACCEPT_POLL, self.idle))
        threading.Thread(target=self.warm_up, daemon=True).start()
        while not self.idle_over():
            try:
                connection, _ = server.accept()
            except socket.timeout:
                continue
            if self.stopping:
                connection.close()
                continue
            connection.settimeout(None)
            with self.lock:
                self.active += 1
                self.last_activity = time.monotonic()
            threading.Thread(target=self.handle, args=(connection,), daemon=True).start()
        server.close()
        log("idle; ending with %d office(s)" % sum(1 for s in self.pool.slots if s.office.alive()))
        for slot in self.pool.slots:
            slot.office.kill()


# Start, lock and clean-up.

def take_lock(path):
    """The lock that makes this the user's only service, holding its process id; None when another
    service (or the clean-up after one) holds it. A lock file removed by the clean-up of the service
    before is not taken: the lock is the one the path names."""
    while True:
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            return None
        try:
            same = os.stat(path).st_ino == os.fstat(fd).st_ino
        except FileNotFoundError:
            same = False
        if same:
            os.ftruncate(fd, 0)
            os.write(fd, str(os.getpid()).encode())
            return fd
        os.close(fd)


def listen(path):
    try:
        os.unlink(path)  # left by a service that died; the lock says none is alive
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(64)
    return server


def process_runs(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False
    except OSError:
        return True


def remove_left_work_folders(work):
    """The work folders of processes that ended ("<pid>-..."), and this service's office folders."""
    try:
        names = os.listdir(work)
    except OSError:
        return
    for name in names:
        owner = name.split("-", 1)[0]
        if owner.isdigit() and not process_runs(int(owner)):
            shutil.rmtree(os.path.join(work, name), ignore_errors=True)


def clean_up(service_pid, folder, socket_inode, lock_path, pipe_names):
    """Runs after the service has ended, however it ended: its offices are killed (its process group),
    and its socket, its offices' pipes, lock and left work folders removed."""
    try:
        os.killpg(service_pid, signal.SIGKILL)
    except OSError:
        pass
    for _ in range(200):
        try:
            os.killpg(service_pid, 0)
        except OSError:
            break
        time.sleep(0.025)
    for name in pipe_names:
        remove_pipes(name)
    sock = os.path.join(folder, "office.sock")
    try:
        if os.lstat(sock).st_ino == socket_inode:
            os.unlink(sock)
    except OSError:
        pass
    work = os.path.join(folder, "work")
    remove_left_work_folders(work)
    for path in (lock_path,):
        try:
            os.unlink(path)
        except OSError:
            pass
    for empty in (work, folder):
        try:
            os.rmdir(empty)
        except OSError:
            pass


def start_janitor(server, folder, lock_path, pipe_names):
    """A process that waits for this one to end and then cleans up after it. It holds the lock until it
    is done, so that no new service starts before."""
    socket_inode = os.lstat(os.path.join(folder, "office.sock")).st_ino
    reading, writing = os.pipe()
    service = os.getpid()
    if os.fork() != 0:
        os.close(reading)
        fcntl.fcntl(writing, fcntl.F_SETFD, fcntl.FD_CLOEXEC)
        return writing
    os.close(writing)
    server.close()  # callers must find the socket closed once the service has gone
    os.setpgid(0, 0)  # out of the service's process group, which the clean-up kills
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        while os.read(reading, 64):
            pass
    except OSError:
        pass
    clean_up(service, folder, socket_inode, lock_path, pipe_names)
    os._exit(0)


def detach():
    """Leaves the starter at once, in a session of its own; the starter returns when this has happened."""
    reading, writing = os.pipe()
    if os.fork() != 0:
        os.close(writing)
        os.read(reading, 1)
        os._exit(0)
    os.close(reading)
    os.setsid()
    os.chdir("/")  # holds no caller's folder busy
    os.close(writing)


def main(make_office=None, argv=None):
    parser = argparse.ArgumentParser(description="Office service of the Tabulon converter")
    parser.add_argument("--folder", required=True, help="the private runtime folder")
    parser.add_argument("--profiles", required=True, help="the folder of the offices' profiles")
    parser.add_argument("--office", required=True, help="the office program")
    parser.add_argument("--offices", type=int, default=os.cpu_count() or 1, help="how many offices at most")
    parser.add_argument("--idle", type=float, default=300.0, help="seconds without work before it ends")
    parser.add_argument("--foreground", action="store_true", help="stay in the starter's session")
    options = parser.parse_args(argv)
    if make_office is None:
        try:
            import uno  # noqa: F401
        except ImportError:
            log("Python has no UNO (python3-uno); the office runs once per conversion instead")
            return NO_UNO
    os.umask(0o077)
    if not options.foreground:
        detach()
    lock_path = os.path.join(options.folder, "office.lock")
    os.makedirs(options.folder, mode=0o700, exist_ok=True)
    lock = take_lock(lock_path)
    if lock is None:
        return 0  # another service serves this user, or the one before is being cleaned up
    service = os.getpid()
    make_office = make_office or UnoOffice
    offices = [make_office(options.office, os.path.join(options.profiles, str(number)),
                           os.path.join(options.folder, "work", "%d-office-%d" % (service, number)),
                           "tabulon-%d-%d" % (service, number))
               for number in range(max(options.offices, 1))]
    pipe_names = [name for office in offices for name in office.pipe_names()]
    # From the socket on, the janitor removes whatever is left however this process ends.
    server = listen(os.path.join(options.folder, "office.sock"))
    start_janitor(server, options.folder, lock_path, pipe_names)
    os.close(lock)  # the janitor holds it on
    log("serving with up to %d office(s), idle time %g s" % (len(offices), options.idle))
    Service(Pool(offices), options.idle).serve(server)
    os._exit(0)  # the janitor removes what is left


if __name__ == "__main__":
    sys.exit(main())
