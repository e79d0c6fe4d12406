#!/usr/bin/python3
"""The converter's office helper: keeps one headless LibreOffice running and converts files with it.

The component starts it on first use. It serves conversion requests on a UNIX socket, one at a time,
until it has been idle for a while, and then ends together with its office. It ends when the process
that started it ends (its lifeline, a pipe only that process writes to, reaches its end), and the
office dies with it.

Protocol, over one connection per conversion. The request is five fields, each ended by a NUL byte:
    convert, source path, result path, export filter, import filter
An empty export filter asks for the PDF export of the loaded document's kind; an empty import filter
lets the office detect the type. The answer is "ok" NUL, or "error" NUL text NUL. A connection closed
without an answer means the helper or its office died.
"""

import argparse
import ctypes
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.io import IOException
from com.sun.star.lang import IllegalArgumentException

PR_SET_PDEATHSIG = 1
# The office ends with this code after it made a new profile, expecting to be started again.
OFFICE_RESTART = 81
REQUEST_FIELDS = 5
MAX_REQUEST = 1 << 16
CONNECT_TIMEOUT = 120.0

PDF_EXPORTS = (
    ("com.sun.star.sheet.SpreadsheetDocument", "calc_pdf_Export"),
    ("com.sun.star.text.TextDocument", "writer_pdf_Export"),
    ("com.sun.star.text.WebDocument", "writer_web_pdf_Export"),
    ("com.sun.star.presentation.PresentationDocument", "impress_pdf_Export"),
    ("com.sun.star.drawing.DrawingDocument", "draw_pdf_Export"),
)


# Loaded once, before any child is forked: the office's child sets its parent-death signal through it.
LIBC = ctypes.CDLL(None, use_errno=True)


def die_with_parent(parent):
    """Asks the kernel to kill this process when its parent dies; ends at once if it already did."""
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    if os.getppid() != parent:
        os._exit(0)


def end_with_starter(lifeline):
    """Ends this process (and with it the office) once the lifeline's writer has ended."""
    def watch():
        try:
            while os.read(lifeline, 64):
                pass
        finally:
            os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def take_lock(path):
    """The lock that makes this the user's only helper, holding its process id; None when another
    helper holds it."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        os.close(fd)
        return None
    os.ftruncate(fd, 0)
    os.write(fd, str(os.getpid()).encode())
    return fd


def listen(path):
    try:
        os.unlink(path)  # left by a helper that died; the lock says none is alive
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    os.chmod(path, 0o600)
    server.listen(16)
    return server


def office_binary(program):
    """soffice.bin beside the office's start script: run directly, it stays our own child."""
    real = os.path.realpath(program)
    binary = os.path.join(os.path.dirname(real), "soffice.bin")
    return binary if os.access(binary, os.X_OK) else real


def start_office(program, profile, temp, pipe_name):
    os.makedirs(temp, mode=0o700, exist_ok=True)
    environment = dict(os.environ, TMPDIR=temp, TMP=temp, TEMP=temp)
    args = [
        office_binary(program),
        "-env:UserInstallation=" + file_url(profile),
        "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
        "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe_name,
    ]
    helper = os.getpid()
    # The child sets its parent-death signal before it executes the office; the only other thread
    # waits in a read and holds no lock the child could need.
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=environment,
                            preexec_fn=lambda: die_with_parent(helper))


def file_url(path):
    return uno.systemPathToFileUrl(os.path.abspath(path))


def connect_desktop(start, pipe_name):
    """Starts the office and connects to it; returns the office process and its desktop."""
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe_name
    deadline = time.monotonic() + CONNECT_TIMEOUT
    office = start()
    while True:
        try:
            context = resolver.resolve(url)
            desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
            return office, desktop
        except NoConnectException:
            if office.poll() == OFFICE_RESTART:
                office = start()
            elif office.poll() is not None or time.monotonic() > deadline:
                raise SystemExit("the office did not start")
            time.sleep(0.05)


def properties(**values):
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


class ConversionError(Exception):
    pass


def convert(desktop, source, result, export_filter, import_filter):
    load = dict(Hidden=True, ReadOnly=True)
    if import_filter:
        load["FilterName"] = import_filter
    try:
        document = desktop.loadComponentFromURL(file_url(source), "_blank", 0, properties(**load))
    except (IOException, IllegalArgumentException):
        document = None
    if document is None:
        raise ConversionError("source file could not be loaded")
    if export_filter == "HTML (StarCalc)":
        date_undated(document)
    try:
        document.storeToURL(file_url(result),
                            properties(FilterName=export_filter or pdf_export(document), Overwrite=True))
    except (IOException, IllegalArgumentException) as error:
        raise ConversionError("the result could not be written: " + (error.Message or "export failed"))
    finally:
        document.close(True)


def date_undated(document):
    """Gives a document without dates the current time: Calc writes a missing date into HTML as a
    bare "00:00:00", which makes the office fail when it reads that HTML back as a text document."""
    now = time.localtime()
    stamp = uno.createUnoStruct("com.sun.star.util.DateTime")
    stamp.Year, stamp.Month, stamp.Day = now.tm_year, now.tm_mon, now.tm_mday
    stamp.Hours, stamp.Minutes, stamp.Seconds = now.tm_hour, now.tm_min, now.tm_sec
    info = document.DocumentProperties
    if info.CreationDate.Year == 0:
        info.CreationDate = stamp
    if info.ModificationDate.Year == 0:
        info.ModificationDate = stamp


def read_request(connection):
    data = b""
    while data.count(b"\0") < REQUEST_FIELDS:
        chunk = connection.recv(4096)
        if not chunk or len(data) > MAX_REQUEST:
            return None
        data += chunk
    return [field.decode("utf-8", "surrogateescape") for field in data.split(b"\0")[:REQUEST_FIELDS]]


def serve(server, desktop, idle_seconds):
    server.settimeout(idle_seconds)
    while True:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            return
        with connection:
            connection.settimeout(None)
            request = read_request(connection)
            if not request or request[0] != "convert":
                connection.sendall(b"error\0unknown request\0")
                continue
            try:
                convert(desktop, *request[1:])
                connection.sendall(b"ok\0")
            except ConversionError as error:
                connection.sendall(b"error\0" + str(error).encode("utf-8", "surrogateescape") + b"\0")
            except BrokenPipeError:
                pass


def main():
    parser = argparse.ArgumentParser(description="Office helper of the Tabulon converter")
    parser.add_argument("--lifeline", type=int, required=True, help="the descriptor of the lifeline")
    parser.add_argument("--folder", required=True, help="the private runtime folder")
    parser.add_argument("--profile", required=True)
    parser.add_argument("--office", required=True)
    parser.add_argument("--idle", type=float, default=300.0)
    options = parser.parse_args()

    end_with_starter(options.lifeline)
    lock = take_lock(os.path.join(options.folder, "office.lock"))
    if lock is None:
        return 0  # another helper serves this user
    server = listen(os.path.join(options.folder, "office.sock"))
    pipe_name = "tabulon-office-%d-%d" % (os.getuid(), os.getpid())
    temp = os.path.join(options.folder, "work", "%d-office" % os.getpid())
    office = None
    try:
        office, desktop = connect_desktop(
            lambda: start_office(options.office, options.profile, temp, pipe_name), pipe_name)
        serve(server, desktop, options.idle)
    finally:
        server.close()
        os.unlink(os.path.join(options.folder, "office.sock"))
        if office:
            office.kill()
            office.wait()
        shutil.rmtree(temp, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
