"""A real SMTP server for the tests: stores each message it accepts in a folder.

usage: smtp_server.py PORT FOLDER [--auth] [--starttls PEM | --tls PEM]
  --auth       takes any login (over TLS only when TLS is on offer)
  --starttls   offers STARTTLS and requires it before MAIL and AUTH
  --tls        speaks TLS from the first byte
PEM holds the server's certificate and key. Prints "ready" once it listens; ends when
its standard input closes.
"""
import json
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

port, folder = int(sys.argv[1]), sys.argv[2]
with_auth = "--auth" in sys.argv
logins = []


def option(name):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else None


def context(pem):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(pem)
    return ctx


class Store:
    async def handle_DATA(self, server, session, envelope):
        n = len([f for f in os.listdir(folder) if f.endswith(".eml")])
        with open(os.path.join(folder, f"msg{n}.eml"), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(folder, f"msg{n}.json"), "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "logins": logins,
                       "tls": server.transport.get_extra_info("ssl_object") is not None}, f)
        return "250 2.0.0 guardada"


def accept_any(server, session, envelope, mechanism, data):
    logins.append([mechanism, data.login.decode(), data.password.decode()])
    return AuthResult(success=True)


starttls, tls = option("--starttls"), option("--tls")
kwargs = {"hostname": "127.0.0.1", "port": port, "authenticator": accept_any if with_auth else None,
          # Over TLS from the first byte the connection is already encrypted.
          "auth_require_tls": not with_auth or bool(starttls)}
if starttls:
    kwargs.update(tls_context=context(starttls), require_starttls=True)
if tls:
    kwargs.update(ssl_context=context(tls))
controller = Controller(Store(), **kwargs)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
