"""A real SMTP server for the tests: stores each message it accepts in a folder.

usage: smtp_server.py PORT FOLDER [--auth [--oauth TOKEN]] [--starttls PEM | --tls PEM]
  --auth       takes any login (over TLS only when TLS is on offer)
  --oauth      also offers XOAUTH2 and OAUTHBEARER, and takes TOKEN alone: another one gets
               the mechanism's error challenge, whose answer goes to FOLDER/refusals.json
  --starttls   offers STARTTLS and requires it before MAIL and AUTH
  --tls        speaks TLS from the first byte
PEM holds the server's certificate and key. Prints "ready" once it listens; ends when
its standard input closes.
"""
import base64
import collections
import json
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import MISSING, SMTP, AuthResult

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


def token_of(mechanism, blob):
    """The user and the bearer token of an XOAUTH2 or OAUTHBEARER response."""
    fields = blob.decode().split("\x01")
    user = ""
    if mechanism == "OAUTHBEARER":
        user = next((f[2:] for f in fields[0].split(",") if f.startswith("a=")), "")
    else:
        user = next((f[5:] for f in fields if f.startswith("user=")), "")
    token = next((f[len("auth=Bearer "):] for f in fields if f.startswith("auth=Bearer ")), "")
    return user, token


async def oauth(server, args, mechanism):
    blob = base64.b64decode(args[1]) if len(args) > 1 else await server.challenge_auth("")
    if blob is MISSING:
        return AuthResult(success=False, handled=True)
    user, token = token_of(mechanism, blob)
    if token == option("--oauth"):
        logins.append([mechanism, user, token])
        return AuthResult(success=True)
    status = "401" if mechanism == "XOAUTH2" else "invalid_token"
    answer = await server.challenge_auth(json.dumps({"status": status, "schemes": "bearer", "scope": "mail"}))
    refusals.append([mechanism, None if answer is MISSING else answer.decode()])
    with open(os.path.join(folder, "refusals.json"), "w") as f:
        json.dump(refusals, f)
    return AuthResult(success=False, handled=False, message="535 5.7.8 Username and Password not accepted")


class OAuthStore(Store):
    async def auth_XOAUTH2(self, server, args):
        return await oauth(server, args, "XOAUTH2")

    async def auth_OAUTHBEARER(self, server, args):
        return await oauth(server, args, "OAUTHBEARER")


refusals = []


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
class LongLines(SMTP):
    """Takes command lines of up to 16 KiB: OAuth tokens are long."""
    line_length_limit = 16384
    command_size_limit = 16384

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.command_size_limits = collections.defaultdict(lambda: 16384)


class LongLinesController(Controller):
    def factory(self):
        return LongLines(self.handler, **self.SMTP_kwargs)


oauth_on = bool(option("--oauth"))
controller = (LongLinesController if oauth_on else Controller)(OAuthStore() if oauth_on else Store(), **kwargs)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
