#!/usr/bin/env python3
"""A stand-in for the maker's download server: HTTPS on 127.0.0.1 only.

Serves the files of a folder laid out like the server's paths
(downloads/release/version.json, downloads/dbase/dbase.xml, ...). Its
certificate is made for the run: when the certificate folder does not yet
hold one, a certificate authority (ca.pem) and a server certificate for
127.0.0.1 and localhost signed by it are made there with openssl (libcurl's
Schannel backend, the Windows program's, checks names only, not addresses). The program trusts the
server through ca.pem; no key is ever kept anywhere else.

A faults file (JSON, read again at every request) makes the server misbehave
for single paths, keyed by the path without its leading "/":

  {"status": 500}                  answers with that status and an error page
  {"truncate": 100}                announces the whole file, sends 100 bytes, hangs up
  {"stall": "headers"}             reads the request and answers nothing
  {"stall": "body", "after": 10}   sends the headers and 10 bytes, then nothing
  {"grow": 1000000}                sends the file and then that many zero bytes, all announced
  {"grow": 1000000, "announce": false}
                                   the same without a length: the body ends with the connection
  {"grow": "endless"}              sends the file and then zero bytes without end or length
  {"grow": ..., "status": 404}     any of these with that status in place of 200

A stalled answer waits until the client gives up or the server stops; a
growing one ends when the client hangs up ("hung-up" and the bytes sent in
the request log).
A missing file is a 404 with an error page. Prints "listening on
127.0.0.1:PORT" once it accepts connections; SIGTERM or SIGINT stop it.

Usage: download_standin.py --root DIR --certs DIR [--port N] [--faults FILE]
                           [--log FILE] [--duration SECONDS]
"""
import argparse
import http.server
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import urllib.parse

STALL_SECONDS = 300.0
stopping = threading.Event()


def make_certificates(folder):
    """ca.pem, server.pem and server.key in folder, made unless all are there."""
    ca = os.path.join(folder, "ca.pem")
    cert = os.path.join(folder, "server.pem")
    key = os.path.join(folder, "server.key")
    if all(os.path.exists(p) for p in (ca, cert, key)):
        return cert, key
    os.makedirs(folder, exist_ok=True)
    ca_key = os.path.join(folder, "ca.key")
    csr = os.path.join(folder, "server.csr")
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n")
    # RSA rather than ECDSA: the length of an ECDSA signature varies with
    # its numbers, the likely cause of the runs under Wine in which every
    # certificate check failed (one in several, with keys made at random).
    key_options = ["-newkey", "rsa:2048", "-nodes"]
    steps = [
        ["openssl", "req", "-x509", "-new", *key_options, "-keyout", ca_key, "-out", ca, "-days", "2",
         "-subj", "/CN=Tarnwick download stand-in CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req", "-new", *key_options, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"],
        ["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-set_serial", "1",
         "-days", "2", "-out", cert, "-extfile", ext],
    ]
    for step in steps:
        result = subprocess.run(step, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit("download-standin: openssl failed: " + " ".join(step) + "\n" + result.stderr)
    for p in (ca_key, csr, ext):
        os.remove(p)
    return cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "download-standin"
    sys_version = ""

    def log_message(self, format, *args):
        pass  # one line per request goes to the request log instead

    def record(self, status, sent):
        self.server.record(f"GET /{self.relative} {status} {sent}")

    def error_page(self, status):
        body = (f"<html><head><title>{status}</title></head>"
                f"<body><h1>Error {status}</h1></body></html>\n").encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.record(status, len(body))

    def stall(self):
        self.wfile.flush()
        stopping.wait(STALL_SECONDS)
        self.close_connection = True

    def grow(self, body, fault):
        extra = fault["grow"]
        left = None if extra == "endless" else int(extra)
        self.send_response(int(fault.get("status", 200)))
        self.send_header("Content-Type", "application/octet-stream")
        if left is not None and fault.get("announce", True):
            self.send_header("Content-Length", str(len(body) + left))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        filler = bytes(65536)
        sent = 0
        try:
            self.wfile.write(body)
            sent += len(body)
            while not stopping.is_set() and (left is None or left > 0):
                chunk = filler if left is None or left >= len(filler) else filler[:left]
                self.wfile.write(chunk)
                sent += len(chunk)
                if left is not None:
                    left -= len(chunk)
        except OSError:
            self.record("hung-up", sent)
            return
        self.record("grown", sent)

    def do_GET(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        self.relative = path.lstrip("/")
        fault = self.server.fault(self.relative)
        parts = self.relative.split("/")
        if "\\" in self.relative or any(p in ("", ".", "..") for p in parts):
            self.error_page(404)
            return
        if fault.get("stall") == "headers":
            self.record("stall-headers", 0)
            self.stall()
            return
        file = os.path.join(self.server.root, *parts)
        if "grow" in fault:
            body = b""
            if os.path.isfile(file):
                with open(file, "rb") as f:
                    body = f.read()
            self.grow(body, fault)
            return
        if "status" in fault:
            self.error_page(int(fault["status"]))
            return
        if not os.path.isfile(file):
            self.error_page(404)
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if fault.get("stall") == "body":
            after = int(fault.get("after", 0))
            self.wfile.write(body[:after])
            self.record("stall-body", after)
            self.stall()
            return
        if "truncate" in fault:
            cut = int(fault["truncate"])
            self.wfile.write(body[:cut])
            self.record("truncated", cut)
            self.close_connection = True
            return
        self.wfile.write(body)
        self.record(200, len(body))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, port, root, context, faults, log):
        super().__init__(("127.0.0.1", port), Handler)
        self.root = root
        self.context = context
        self.faults = faults
        self.log_file = log
        self.log_lock = threading.Lock()

    def fault(self, relative):
        if not self.faults or not os.path.exists(self.faults):
            return {}
        try:
            with open(self.faults, encoding="utf-8") as f:
                table = json.load(f)
        except (OSError, ValueError):
            return {}
        entry = table.get(relative, {})
        return entry if isinstance(entry, dict) else {}

    def record(self, line):
        with self.log_lock:
            if self.log_file:
                with open(self.log_file, "a", encoding="utf-8") as f:
                    f.write(line + "\n")
            else:
                print(line, flush=True)

    # The handshake runs on the request's own thread, so a client that
    # never finishes it holds up no other.
    def finish_request(self, request, client_address):
        request.settimeout(60)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.record(f"handshake failed: {e}")
            return
        try:
            super().finish_request(tls, client_address)
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # A client that hung up while a stalled or cut answer waited.
        pass


def main():
    parser = argparse.ArgumentParser(description="HTTPS stand-in for the download server")
    parser.add_argument("--root", required=True, help="folder laid out like the server's paths")
    parser.add_argument("--certs", required=True, help="folder of ca.pem, server.pem, server.key")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--faults", help="JSON file of misbehaving paths, read at every request")
    parser.add_argument("--log", help="request log (one line a request); standard output without")
    parser.add_argument("--duration", type=float, help="stop after this many seconds")
    args = parser.parse_args()

    cert, key = make_certificates(args.certs)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)

    server = Server(args.port, os.path.abspath(args.root), context, args.faults, args.log)

    def stop(*_):
        stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.duration:
        timer = threading.Timer(args.duration, stop)
        timer.daemon = True
        timer.start()
    print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
