#!/usr/bin/env python3
"""The engine as a CGI program behind a real web server.

Starts lighttpd on 127.0.0.1 at a free port with the CGI host program, sends
GET and POST requests (umlauts, "+", %xx escapes, long values, a TEXT* value
with a line break, malformed escapes, an apostrophe, a body above the 8 MiB
limit, a file upload's multipart body, a form sent in UTF-8, names without
"=" or with "+") and compares each answer (status and bytes) exactly. The server is stopped on every path.
Exits 77 (skipped) when lighttpd is not installed.

Usage: cgi_server_test.py <cgi host program>
"""
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HEADER = b"Content-Type: text/plain; charset=windows-1252"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(port, server, seconds=120):
    """True once the server answers on the port, False when it ended first
    (the port was taken meanwhile); the deadline is generous for a busy
    machine."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if server.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("lighttpd does not answer on port %d" % port)


def start_server(lighttpd, work):
    """lighttpd on a free port and that port. A port found free may be taken
    by another program (another test run beside this one) before lighttpd
    binds it: then lighttpd ends at start and another port is tried."""
    for _ in range(5):
        port = free_port()
        config = os.path.join(work, "lighttpd.conf")
        with open(config, "w") as f:
            f.write('server.document-root = "%s"\n' % work)
            f.write('server.bind = "127.0.0.1"\n')
            f.write("server.port = %d\n" % port)
            f.write('server.modules = ("mod_cgi")\n')
            f.write('cgi.assign = (".cgi" => "")\n')
            f.write('server.errorlog = "%s"\n' % os.path.join(work, "error.log"))
            f.write("server.max-request-size = 16384\n")
            # Forms of this system send Windows-1252 escapes, which are not UTF-8.
            f.write('server.http-parseopts = ("url-invalid-utf8-reject" => "disable")\n')
        server = subprocess.Popen([lighttpd, "-D", "-f", config])
        if wait_for(port, server):
            return server, port
    raise RuntimeError("lighttpd ended at start on five ports (%d)" % server.returncode)


def request(port, method, target, body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    try:
        connection.putrequest(method, target, skip_accept_encoding=True)
        for key, value in (headers or {}).items():
            connection.putheader(key, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders()
        if body is not None:
            connection.send(body)
        response = connection.getresponse()
        return response.status, response.getheader("Content-Type"), response.read()
    finally:
        connection.close()


def main():
    host = os.path.abspath(sys.argv[1])
    lighttpd = shutil.which("lighttpd") or ("/usr/sbin/lighttpd" if os.path.exists("/usr/sbin/lighttpd") else None)
    if not lighttpd:
        print("lighttpd is not installed: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="zet-cgi-")
    os.symlink(host, os.path.join(work, "app.cgi"))
    server, port = start_server(lighttpd, work)
    failures = []
    try:
        form = {"Content-Type": "application/x-www-form-urlencoded"}
        long_value = "x" * 300
        cases = [
            ("GET with umlauts, plus, escapes, a repeated and a long parameter",
             "GET", "/app.cgi?kunde=M%FCller&plus=a+b%2Bc&bad=%zz%4&Kunde=zwei&lang=" + long_value + "&leer=", None, {},
             b"kunde (6)=M&uuml;ller\n"
             b"bad (5)=%zz%4\n"
             b"plus (5)=a b+c\n"
             b"lang (300)=" + b"x" * 255 + b"\n"
             b"leer (0)=\n"),
            ("POST body and query together, a TEXT value with a line break, malformed escapes",
             "POST", "/app.cgi?q=1",
             b"text1=Gr%FC%DFe+an%0D%0Aalle&b=%4&c=%zz&q=2&d=%",
             form,
             b"q (1)=1\n"
             b"b (2)=%4\n"
             b"c (3)=%zz\n"
             b"d (1)=%\n"
             b"text1 (14)=Gr&uuml;&szlig;e an\r\nalle\n"),
            ("POST of a long value: the whole value, asked for again at its size",
             "POST", "/app.cgi", b"big=" + b"y" * 100000 + b"&z=%3C%22%26%3E%27", form,
             b"big (100000)=" + b"y" * 255 + b"\n"
             b"z (5)=&lt;&quot;&amp;&gt;&#39;\n"),
            ("POST of a body above 8 MiB: refused, not answered as an empty form",
             "POST", "/app.cgi?q=3", b"a=" + b"z" * (8 * 1024 * 1024), form,
             b"-75 Zeichenkette zu lang: CONTENT_LENGTH > 8388608\n", 413),
            ("GET with a name without '=' and a '+' in a name", "GET", "/app.cgi?flag&a+b=1", None, {},
             b"flag (0)=\n"
             b"a b (1)=1\n"),
            ("POST of a file upload: refused, not read as form data",
             "POST", "/app.cgi?q=4",
             b"--XyZ\r\nContent-Disposition: form-data; name=\"datei\"; filename=\"a.txt\"\r\n\r\nInhalt\r\n--XyZ--\r\n",
             {"Content-Type": "multipart/form-data; boundary=XyZ"},
             b"-34 Illegale Operation: CONTENT_TYPE multipart/form-data\n", 400),
            ("POST of a form sent in UTF-8 whose bytes the tables cannot hold: refused",
             "POST", "/app.cgi", b"stadt=%C5%81%C3%B3d%C5%BA", form,
             b"-45 Illegales Zeichen: Parameter stadt, Zeichen 2 (0x81)\n", 400),
        ]
        for case in cases:
            name, method, target, body, headers, expected = case[:6]
            expected_status = case[6] if len(case) > 6 else 200
            try:
                status, kind, answer = request(port, method, target, body, headers)
            except (OSError, http.client.HTTPException) as e:
                failures.append("%s: no answer (%s)" % (name, e))
                continue
            if status != expected_status or kind != HEADER.split(b": ")[1].decode() or answer != expected:
                failures.append("%s:\n  status %s, type %r\n  expected %r\n  answered %r"
                                % (name, status, kind, expected[:400], answer[:400]))
            else:
                print("ok: " + name)
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        log = os.path.join(work, "error.log")
        if failures and os.path.exists(log):
            with open(log, errors="replace") as f:
                print("lighttpd error log:\n" + f.read()[-4000:])
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
