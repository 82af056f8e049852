#!/usr/bin/python3
"""Scripted SMTP peer for the mail client's tests: a plain SMTP server on
127.0.0.1 (a free port) whose replies a test may hold back or replace.

Prints "PORT <n>" and "CONTROL <n>" (a second port: the first connection to
it releases the replies held until a release; from then on no reply is held
for a release), then for every connection
"HOLD <phase>" when it starts holding a reply back, "SPLIT <phase>" when the
first part of a split reply has gone out, "MESSAGE <json>" for every message
it takes (the envelope sender "from", the recipients "to", the MAIL command
"mail" as sent and the text "data" with the doubled dots undone, latin-1
decoded, CR LF as sent; printed once the reply that takes it has gone out),
and "CLOSED" when the connection ends.

A phase is "greeting", a command's verb (EHLO, HELO, MAIL, RCPT, DATA, QUIT,
...) or TEXT, the reply after the message text.

Arguments (each may be given several times):
  --hold PHASE=MS      hold the reply of PHASE for MS milliseconds; "forever"
                       never replies (the connection stays open until the
                       client closes it); "release" holds it until a
                       connection to the control port comes
  --reply PHASE=JSON   reply to PHASE with the JSON string (CR LF added when
                       the text does not end with one); "" closes the
                       connection without a reply
  --split PHASE=N      send the first N bytes of the reply of PHASE, then the
                       rest once a connection to the control port comes
  --endless PHASE      reply to PHASE with "250-more" lines without end (it
                       stops by itself after a million lines)
  --digest             "MESSAGE" carries, in place of "data", the body's
                       length "body_length" and SHA-256 "body_sha256" as the
                       message's own encoding decodes it (UTF-8, line breaks
                       as LF)
"""
import asyncio
import binascii
import hashlib
import json
import re
import sys

DEFAULT = {
    "greeting": "220 peer.test ready",
    "EHLO": "250-peer.test\r\n250 8BITMIME",
    "HELO": "250 peer.test",
    "MAIL": "250 OK",
    "RCPT": "250 OK",
    "DATA": "354 End data with <CR><LF>.<CR><LF>",
    "TEXT": "250 Message accepted",
    "QUIT": "221 Bye",
    "RSET": "250 OK",
    "NOOP": "250 OK",
}


def options():
    holds, replies, splits, endless = {}, {}, {}, set()
    args = [a for a in sys.argv[1:] if a != "--digest"]
    for flag, value in zip(args[::2], args[1::2]):
        if flag == "--endless":
            endless.add(value)
            continue
        phase, _, rest = value.partition("=")
        if flag == "--hold":
            holds[phase] = rest if rest in ("forever", "release") else int(rest) / 1000.0
        elif flag == "--reply":
            replies[phase] = json.loads(rest)
        elif flag == "--split":
            splits[phase] = int(rest)
    return holds, replies, splits, endless


HOLDS, REPLIES, SPLITS, ENDLESS = options()
DIGEST = "--digest" in sys.argv
RELEASED = None  # an asyncio.Event, set by a connection to the control port


async def released():
    await RELEASED.wait()


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


async def answer(phase, reader, writer):
    """Sends the reply of the phase and returns it; None when the connection
    is to end."""
    if phase in HOLDS:
        say("HOLD " + phase)
        if HOLDS[phase] == "forever":
            await reader.read()  # until the client goes
            return None
        if HOLDS[phase] == "release":
            await released()
        else:
            await asyncio.sleep(HOLDS[phase])
    if phase in ENDLESS:
        for _ in range(1000000):
            writer.write(b"250-more\r\n")
            await writer.drain()
        return None
    text = REPLIES.get(phase, DEFAULT.get(phase, "500 Unknown command"))
    if text == "":
        return None
    if not text.endswith("\r\n"):
        text += "\r\n"
    data = text.encode("latin-1")
    if phase in SPLITS:
        writer.write(data[:SPLITS[phase]])
        await writer.drain()
        say("SPLIT " + phase)
        await released()
        data = data[SPLITS[phase]:]
    writer.write(data)
    await writer.drain()
    return None if phase == "QUIT" else text


async def session(reader, writer):
    try:
        if await answer("greeting", reader, writer) is None:
            return
        sender, recipients, mail = "", [], ""
        while True:
            line = await reader.readline()
            if not line:
                return
            command = line.decode("latin-1").rstrip("\r\n")
            verb = command.split(" ", 1)[0].split(":", 1)[0].upper()
            if verb == "MAIL":
                mail = line.decode("utf-8", "replace").rstrip("\r\n")
                sender = command.partition(":")[2].strip().strip("<>")
            elif verb == "RCPT":
                recipients.append(command.partition(":")[2].strip().strip("<>"))
            reply = await answer(verb, reader, writer)
            if reply is None:
                return
            if verb == "DATA" and reply.startswith("354"):
                # The text up to CR LF "." CR LF, its doubled dots undone.
                try:
                    text = await reader.readuntil(b"\r\n.\r\n")
                except asyncio.LimitOverrunError:
                    return
                data = re.sub(rb"(?m)^\.", b"", text[:-3])
                record = {"from": sender, "to": recipients, "mail": mail}
                if DIGEST:
                    record.update(digest(data))
                else:
                    record["data"] = data.decode("latin-1")
                reply = await answer("TEXT", reader, writer)
                if reply is None:
                    return
                if reply.startswith("2"):
                    say("MESSAGE " + json.dumps(record))
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        say("CLOSED")
        writer.close()


def digest(data):
    head, _, body = data.partition(b"\r\n\r\n")
    if b"content-transfer-encoding: quoted-printable" in head.lower():
        body = binascii.a2b_qp(body)
    body = body.replace(b"\r\n", b"\n")
    return {"body_length": len(body), "body_sha256": hashlib.sha256(body).hexdigest()}


async def release(reader, writer):
    RELEASED.set()
    writer.close()


async def main():
    global RELEASED
    RELEASED = asyncio.Event()
    server = await asyncio.start_server(session, "127.0.0.1", 0, limit=64 << 20)
    control = await asyncio.start_server(release, "127.0.0.1", 0)
    say("PORT %d" % server.sockets[0].getsockname()[1])
    say("CONTROL %d" % control.sockets[0].getsockname()[1])
    async with server, control:
        await asyncio.gather(server.serve_forever(), control.serve_forever())


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
