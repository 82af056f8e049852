"""A peer that accepts connections on 127.0.0.1 and never says a word:
prints "PORT <n>" and holds every connection open until it is stopped."""
import socket


def serve_silent():
    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(16)
    print("PORT %d" % lsock.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = lsock.accept()
        held.append(conn)
