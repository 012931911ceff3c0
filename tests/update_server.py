#!/usr/bin/python3
"""The tests' update server on 127.0.0.1: serves FOLDER/zarp/*, honours "Range: bytes=N-",
and takes each updater request's behaviour from the next line of FOLDER/plano:

  normal          the file, 206 when a range was asked
  drop N          as normal, but the connection closes once byte N of the file was sent
  slow            as normal, 4 KiB every 50 ms
  ignore          200 and the whole file, whatever was asked
  status CODE     that status and a short body (none for 204)
  nolength        200 and the file, without Content-Length
  long            as normal, but 100 bytes more than the file, all announced in Content-Length
  redirect URL    302 to URL

Every request is logged to FOLDER/pedidos.log as "path range". The port goes to stdout."""
import argparse
import os
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def next_step(root):
    plan = os.path.join(root, "plano")
    if not os.path.exists(plan):
        return ["normal"]
    with open(plan) as f:
        lines = f.read().splitlines()
    with open(plan, "w") as f:
        f.write("\n".join(lines[1:]))
    return (lines[0] if lines and lines[0] else "normal").split()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        root = self.server.root
        path = self.path.split("?", 1)[0]
        wanted = self.headers.get("Range", "")
        with open(os.path.join(root, "pedidos.log"), "a") as log:
            log.write(f"{path} {wanted}\n")
        name = os.path.basename(path)
        step = ["normal"] if name == "zarp.ver" or name.endswith(".sig") else next_step(root)
        try:
            with open(os.path.join(root, "zarp", name), "rb") as f:
                data = f.read()
        except OSError:
            return self.status(404)
        try:
            self.answer(step, data, wanted)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def answer(self, step, data, wanted):
        kind = step[0]
        if kind == "status":
            return self.status(int(step[1]))
        if kind == "redirect":
            self.send_response(302)
            self.send_header("Location", step[1])
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            return self.end_headers()
        start = 0
        if wanted.startswith("bytes=") and kind != "ignore":
            start = int(wanted[6:].split("-")[0])
            if start >= len(data):
                return self.status(416)
        self.send_response(206 if wanted and kind != "ignore" else 200)
        extra = b"x" * 100 if kind == "long" else b""
        if kind != "nolength":
            self.send_header("Content-Length", str(len(data) - start + len(extra)))
        if wanted and kind != "ignore":
            self.send_header("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")
        self.send_header("Connection", "close")
        self.end_headers()
        end = int(step[1]) if kind == "drop" else len(data)
        for i in range(start, end, 4096):
            self.wfile.write(data[i:min(i + 4096, end)])
            if kind == "slow":
                self.wfile.flush()
                time.sleep(0.05)
        self.wfile.write(extra)

    def status(self, code):
        body = b"" if code == 204 else b"erro\n"
        self.send_response(code)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("folder")
    p.add_argument("--tls", help="PEM with the certificate, then its key")
    a = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = a.folder
    if a.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
