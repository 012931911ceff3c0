#!/usr/bin/env python3
"""Writes the fuzz target's seed sessions, taken from the test suite's, into the folder given.
A NUL ends one read: the server's replies come one read each, as a server that waits for
each command gives them."""
import base64, os, sys

MARCA = b"\n#SERVIDOR#\n"
PLAIN = base64.b64encode(b"\0ana@x.pt\0S3nhaMuitoSecreta")
TOKEN = base64.b64encode(b"user=ana@x.pt\x01auth=Bearer ya29.tokenmuitosecreto\x01\x01")
ENV = b"MAIL FROM:<eu@origem.pt>\r\nRCPT TO:<a@x.pt>\r\nRCPT TO:<b@x.pt>\r\nDATA\r\n"
TEXT = b"Subject: teste\r\n\r\n..ponto\r\ncorpo\r\n.\r\n"
SRV = b"220 roteiro ESMTP\r\n250-roteiro\r\n250 PIPELINING\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 envie\r\n"
SRV_AUTH = b"220 roteiro ESMTP\r\n250-roteiro\r\n250 AUTH PLAIN LOGIN\r\n"
OK_TEXT = b"250 2.0.0 aceite id=42\r\n"

def leituras(bytes_):
    """One read per reply line group: a NUL after every final reply line."""
    out = b""
    for line in bytes_.split(b"\r\n")[:-1]:
        out += line + b"\r\n" + (b"\0" if len(line) < 4 or line[3:4] != b"-" else b"")
    return out

def sessao(modo, cliente, servidor):
    return bytes([modo]) + cliente + MARCA + leituras(servidor)

SEEDS = {
    "plain": sessao(0, b"EHLO cliente\r\n" + ENV + TEXT + b"QUIT\r\n", SRV + OK_TEXT + b"221 adeus\r\n"),
    "auth_plain_inline": sessao(0, b"EHLO cliente\r\nAUTH PLAIN " + PLAIN + b"\r\n" + ENV + TEXT,
                                SRV_AUTH + b"235 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 envie\r\n" + OK_TEXT),
    "auth_login": sessao(0, b"EHLO cliente\r\nAUTH LOGIN\r\nYW5h\r\nc2VncmVkbw==\r\n" + ENV + TEXT,
                         SRV_AUTH + b"334 VXNlcm5hbWU6\r\n334 UGFzc3dvcmQ6\r\n235 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 envie\r\n" + OK_TEXT),
    "auth_spellings": sessao(0, b"EHLO c\r\nAUTH  PLAIN " + PLAIN + b"\r\n\tAUTH PLAIN " + PLAIN + b"\r\nauth\tplain " + PLAIN + b"\r\n" + ENV + TEXT,
                             SRV_AUTH + b"235 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 envie\r\n" + OK_TEXT),
    "xoauth2": sessao(0, b"EHLO c\r\nAUTH XOAUTH2 " + TOKEN + b"\r\n" + ENV + TEXT,
                      SRV_AUTH.replace(b"PLAIN LOGIN", b"XOAUTH2") + b"334 eyJzdGF0dXMiOiI0MDEifQ==\r\n535 5.7.8 no\r\n"),
    "cancel_and_nested": sessao(0, b"EHLO c\r\nAUTH LOGIN\r\n*\r\nMAIL FROM:<a@b.pt>\r\nMAIL FROM:<c@b.pt>\r\nRSET\r\n" + ENV + TEXT, SRV + OK_TEXT),
    "accepted_then_421": sessao(0, b"EHLO c\r\n" + ENV + TEXT + b"QUIT\r\n", SRV + b"250 ok queued\r\n421 bye\r\n"),
    "pipelined_after_text": sessao(0, b"EHLO c\r\n" + ENV + TEXT + b"NOOP\r\nMAIL FROM:<eu@origem.pt>\r\nRCPT TO:<a@x.pt>\r\nDATA\r\noutra\r\n.\r\nQUIT\r\n",
                                   SRV + OK_TEXT + b"250 noop\r\n" + SRV.replace(b"250 ok\r\n", b"", 1) + OK_TEXT),
    "auth_after_message": sessao(0, b"EHLO c\r\n" + ENV + TEXT + b"AUTH PLAIN\r\n" + PLAIN + b"\r\n" + b"NOOP\r\n" * 40, SRV + OK_TEXT),
    "refusals": sessao(0, b"EHLO c\r\n" + ENV + TEXT, b"220 x\r\n250 x\r\n250 ok\r\n550 5.1.1 nao\r\n"),
    "multiline_split": sessao(0, b"EHLO c\r\n" + ENV + TEXT, b"220-a\r\n220 b\r\n250-x\r\n250-y\r\n250 z\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n250-a\r\n250 b\r\n"),
    "extra_reply": sessao(0, b"EHLO c\r\n" + ENV + TEXT, b"220 x\r\n250 x\r\n250 ok\r\n250 ok\r\n250 mais\r\n"),
    "bare_lf": sessao(0, b"EHLO c\r\nMAIL FROM:<a@b.pt>\r\nRCPT TO:<a@x.pt>\nRCPT TO:<i@x.pt>\r\nDATA\r\nx\n.\nmore\r\n.\r\n", SRV + OK_TEXT),
    "starttls": sessao(1, b"EHLO c\r\nAUTH PLAIN " + PLAIN + b"\r\n" + ENV + TEXT,
                       b"220 x\r\n250-x\r\n250 STARTTLS\r\n220 go\r\n250-x\r\n250 AUTH PLAIN\r\n235 ok\r\n250 ok\r\n250 ok\r\n250 ok\r\n354 go\r\n" + OK_TEXT),
    "starttls_required_missing": sessao(2, b"EHLO c\r\n" + ENV + TEXT, SRV),
    "empty_body": sessao(0, b"EHLO c\r\n" + ENV + b".\r\n", SRV + OK_TEXT),
    "http": sessao(0, b"POST / HTTP/1.1\r\nHost: x\r\n\r\nEHLO c\r\n", b""),
}

pasta = sys.argv[1]
os.makedirs(pasta, exist_ok=True)
for nome, dados in SEEDS.items():
    with open(os.path.join(pasta, nome), "wb") as f:
        f.write(dados)
