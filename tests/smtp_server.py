"""A real SMTP server for the tests: stores each message it accepts in a folder.

usage: smtp_server.py PORT FOLDER [--auth]
Prints "ready" once it listens; ends when its standard input closes.
"""
import json
import os
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

port, folder = int(sys.argv[1]), sys.argv[2]
with_auth = "--auth" in sys.argv
logins = []


class Store:
    async def handle_DATA(self, server, session, envelope):
        n = len([f for f in os.listdir(folder) if f.endswith(".eml")])
        with open(os.path.join(folder, f"msg{n}.eml"), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(folder, f"msg{n}.json"), "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "logins": logins}, f)
        return "250 2.0.0 guardada"


def accept_any(server, session, envelope, mechanism, data):
    logins.append([mechanism, data.login.decode(), data.password.decode()])
    return AuthResult(success=True)


controller = Controller(Store(), hostname="127.0.0.1", port=port, auth_require_tls=not with_auth,
                        authenticator=accept_any if with_auth else None)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()
