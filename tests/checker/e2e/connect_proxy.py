"""A proxy on 127.0.0.1 that tunnels CONNECT requests to 127.0.0.1 only and records each target,
for the suites that check which way the checker's requests go."""

import socket
import threading

HOLD_LIMIT_SECONDS = 60


class ConnectProxy:
    """Listens on a port chosen by the system; targets() lists each CONNECT target in arrival
    order. stop() closes the listener; tunnels end when either side closes or after
    HOLD_LIMIT_SECONDS of silence."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.seen = []
        self.thread = threading.Thread(target=self.accept_loop, daemon=True)
        self.thread.start()

    def address(self):
        return f"127.0.0.1:{self.port}"

    def targets(self):
        with self.lock:
            return list(self.seen)

    def stop(self):
        # Shutting the listener down wakes the accept that waits on it; closing alone would not.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(10)

    def accept_loop(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        with client:
            client.settimeout(HOLD_LIMIT_SECONDS)
            head = b""
            while b"\r\n\r\n" not in head and len(head) < 16384:
                try:
                    data = client.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                head += data
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
            parts = request_line.split()
            if len(parts) != 3 or parts[0] != "CONNECT":
                client.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            target = parts[1]
            with self.lock:
                self.seen.append(target)
            host, _, port = target.rpartition(":")
            if host != "127.0.0.1" or not port.isdigit():
                client.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                return
            try:
                upstream = socket.create_connection((host, int(port)), timeout=HOLD_LIMIT_SECONDS)
            except OSError:
                client.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            with upstream:
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                rest = head.split(b"\r\n\r\n", 1)[1]
                if rest:
                    upstream.sendall(rest)
                back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
                back.start()
                pump(client, upstream)
                back.join(HOLD_LIMIT_SECONDS)


def pump(source, sink):
    """Copies source to sink until source ends, then ends the sink's sending side."""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass
