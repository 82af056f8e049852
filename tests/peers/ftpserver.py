#!/usr/bin/python3
"""FTP peer for the update tests, on Debian's python3-pyftpdlib.

Serves a folder on 127.0.0.1 (a free port) to one user, prints "PORT <n>" and
then one line "COMMAND <json>" for every command line it receives (the
argument of PASS shown as "****"). Files go out as common servers send them:
in the ASCII type, the default, every LF becomes CR LF (so CR LF arrives as
CR CR LF); in the binary type (TYPE I) byte for byte.

Arguments:
  --root DIR         the folder the logon lands in (required unless --silent)
  --user NAME        the user name (default "vexlor")
  --password TEXT    that user's password (default "abcdef1234")
  --listing FILE     NLST answers with the bytes of FILE as they are, in place
                     of the folder's names (crafted order or names)
  --cut NAME:N       RETR NAME sends the first N bytes, then breaks the data
                     connection off and replies "426 ...; transfer aborted."
  --drop NAME:N      RETR NAME sends the first N bytes, then drops the control
                     and the data connection without a reply
  --silent           accepts connections and never answers (no greeting)
  --flood WHERE:KIND at WHERE ("greeting", "pass" or "nlst") answers with an
                     endless reply: KIND "preliminary" sends 1xx replies
                     without end, "multiline" a multi-line reply that never
                     ends, "unasked" the usual reply followed by lines nobody
                     asked for (64 MB at most; "FLOODED <bytes>" is printed
                     for every MB handed to the socket and at the end)
  --endless NAME     RETR NAME sends data without end
  --endless-listing TEXT
                     NLST sends TEXT over and over without end
Names are bytes: a name that is not UTF-8 is served as it was sent.
"""
import argparse
import json
import logging
import socket
import sys


class TypeProducer:
    """A file as it goes out in the transfer type: in ASCII ('a') every LF
    becomes CR LF, whatever comes before it; in binary as it is."""

    buffer_size = 65536

    def __init__(self, file, type):
        self.file = file
        self.ascii = type == "a"

    def more(self):
        data = self.file.read(self.buffer_size)
        return data.replace(b"\n", b"\r\n") if self.ascii else data


class BreakingProducer(TypeProducer):
    """Sends the first `limit` bytes, then fails."""

    def __init__(self, file, type, limit, on_break):
        TypeProducer.__init__(self, file, type)
        self.limit = limit
        self.sent = 0
        self.on_break = on_break

    def more(self):
        if self.sent >= self.limit:
            return self.on_break()
        data = TypeProducer.more(self)[: self.limit - self.sent]
        self.sent += len(data)
        return data


class EndlessProducer:
    """`first`, then `unit` over and over (up to `limit` bytes when given,
    printing how far it got)."""

    def __init__(self, unit, first=b"", limit=None):
        self.first = first
        self.unit = unit * max(1, 16384 // len(unit))
        self.limit = limit
        self.sent = 0

    def more(self):
        if self.first:
            data, self.first = self.first, b""
            return data
        if self.limit is None:
            return self.unit
        if self.sent >= self.limit:
            return b""
        self.sent += len(self.unit)
        if self.sent % (1 << 20) < len(self.unit) or self.sent >= self.limit:
            print("FLOODED %d" % self.sent, flush=True)
        return self.unit


FLOODS = {
    # where: (preliminary line, first line of the multi-line reply)
    "greeting": (b"120 Ready in a moment.\r\n", b"220-Welcome.\r\n"),
    "pass": (b"120 Checking.\r\n", b"230-Logged in.\r\n"),
    "nlst": (b"150 Opening the data connection.\r\n", b"150-Opening the data connection.\r\n"),
}


def make_handler(options):
    from pyftpdlib.handlers import FTPHandler

    flood_where, _, flood_kind = (options.flood or "").partition(":")

    class Handler(FTPHandler):
        use_sendfile = False  # every transfer goes through the producers
        auth_failed_timeout = 0  # a refused password is answered at once
        unicode_errors = "surrogateescape"  # names are bytes

        def flood(self, where):
            if flood_where != where:
                return False
            preliminary, first = FLOODS[where]
            if flood_kind == "preliminary":
                self.push_with_producer(EndlessProducer(preliminary))
            else:
                self.push_with_producer(EndlessProducer(first[:3] + b"-Still going.\r\n", first))
            return True

        def handle(self):
            if not self.flood("greeting"):
                FTPHandler.handle(self)

        def ftp_PASS(self, line):
            if flood_where == "pass" and flood_kind == "unasked":
                FTPHandler.ftp_PASS(self, line)
                self.push_with_producer(EndlessProducer(b"200 Unasked.\r\n", limit=64 << 20))
                return None
            if not self.flood("pass"):
                return FTPHandler.ftp_PASS(self, line)

        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ****" if cmd == "PASS" else line
            print("COMMAND " + json.dumps(shown), flush=True)
            FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_NLST(self, path):
            if self.flood("nlst"):
                return path
            if options.endless_listing is not None:
                unit = options.endless_listing.encode("utf-8", "surrogateescape")
                self.push_dtp_data(EndlessProducer(unit), isproducer=True, cmd="NLST")
                return path
            if options.listing is None:
                return FTPHandler.ftp_NLST(self, path)
            with open(options.listing, "rb") as f:
                data = f.read()
            self.push_dtp_data(data, cmd="NLST")
            return path

        def ftp_RETR(self, file):
            name = file.replace("\\", "/").rsplit("/", 1)[-1]
            if name == options.endless:
                self.push_dtp_data(EndlessProducer(b"x" * 1024), isproducer=True, cmd="RETR")
                return file
            for choice, drop in ((options.cut, False), (options.drop, True)):
                if choice and choice.rsplit(":", 1)[0] == name:
                    return self.retr(file, int(choice.rsplit(":", 1)[1]), drop)
            return self.retr(file)

        def retr(self, file, limit=None, drop=False):
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            if limit is None:
                self.push_dtp_data(TypeProducer(fd, self._current_type), isproducer=True, file=fd, cmd="RETR")
                return file

            def on_break():
                if drop:
                    # Neither connection says goodbye.
                    if self.data_channel is not None:
                        self.data_channel._resp = None
                    self.close()
                    return b""
                raise RuntimeError("transfer broken off")  # "426 Internal error; transfer aborted."

            producer = BreakingProducer(fd, self._current_type, limit, on_break)
            self.push_dtp_data(producer, isproducer=True, file=fd, cmd="RETR")
            return file

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--user", default="vexlor")
    parser.add_argument("--password", default="abcdef1234")
    parser.add_argument("--listing")
    parser.add_argument("--cut")
    parser.add_argument("--drop")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--flood")
    parser.add_argument("--endless")
    parser.add_argument("--endless-listing")
    options = parser.parse_args()
    if options.silent:
        from silentpeer import serve_silent

        serve_silent()
        return

    # The port is reported as soon as it listens: connections wait in the
    # backlog while the server's modules load. Those leave out TLS, which
    # costs more to load than the rest (pyftpdlib loads it only if present).
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    sys.modules["OpenSSL"] = None

    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.log import config_logging
    from pyftpdlib.servers import FTPServer

    config_logging(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(options.user, options.password, options.root, perm="elr")
    handler = make_handler(options)
    handler.authorizer = authorizer
    handler.banner = "Vexlor test server ready."
    server = FTPServer(listener, handler)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
