#!/usr/bin/python3
"""FTP peer for the update tests, on Debian's python3-pyftpdlib.

Serves a folder on 127.0.0.1 (a free port) to one user, prints "PORT <n>" and
then one line "COMMAND <json>" for every command line it receives (the
argument of PASS shown as "****"). The server's default transfer type is
ASCII, so fixtures use CR LF line ends to arrive unchanged.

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
"""
import argparse
import json
import logging
import socket

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, FileProducer
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer

from silentpeer import serve_silent


class BreakingProducer(FileProducer):
    """Sends the first `limit` bytes of the file, then fails."""

    def __init__(self, file, type, limit, on_break):
        FileProducer.__init__(self, file, type)
        self.limit = limit
        self.sent = 0
        self.on_break = on_break

    def more(self):
        if self.sent >= self.limit:
            return self.on_break()
        data = FileProducer.more(self)[: self.limit - self.sent]
        self.sent += len(data)
        return data


def make_handler(options):
    class Handler(FTPHandler):
        use_sendfile = False  # every transfer goes through the producers
        auth_failed_timeout = 0  # a refused password is answered at once

        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ****" if cmd == "PASS" else line
            print("COMMAND " + json.dumps(shown), flush=True)
            FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_NLST(self, path):
            if options.listing is None:
                return FTPHandler.ftp_NLST(self, path)
            with open(options.listing, "rb") as f:
                data = f.read()
            self.push_dtp_data(data, cmd="NLST")
            return path

        def ftp_RETR(self, file):
            name = file.replace("\\", "/").rsplit("/", 1)[-1]
            for choice, drop in ((options.cut, False), (options.drop, True)):
                if choice and choice.rsplit(":", 1)[0] == name:
                    return self.breaking_retr(file, int(choice.rsplit(":", 1)[1]), drop)
            return FTPHandler.ftp_RETR(self, file)

        def breaking_retr(self, file, limit, drop):
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None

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


def silent():
    serve_silent()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--user", default="vexlor")
    parser.add_argument("--password", default="abcdef1234")
    parser.add_argument("--listing")
    parser.add_argument("--cut")
    parser.add_argument("--drop")
    parser.add_argument("--silent", action="store_true")
    options = parser.parse_args()
    if options.silent:
        silent()
        return

    config_logging(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(options.user, options.password, options.root, perm="elr")
    handler = make_handler(options)
    handler.authorizer = authorizer
    handler.banner = "Vexlor test server ready."
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
