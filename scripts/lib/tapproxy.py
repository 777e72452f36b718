"""A loopback proxy in front of a news server that shows a test or a
benchmark what passes: each connection to it opens one to the server, and
every chunk read either way is handed to a hook before it is passed on.
Shared by the queue's kill loop and the speed limit benchmark."""
import socket
import threading


class TapProxy:
    """Listens on 127.0.0.1 (port in .port) and relays to host:port.
    Subclasses override from_client(connection, data) and
    from_server(connection, data); both run under .lock, connection being
    the number of the connection in the order they came."""

    def __init__(self, host, port, chunk=65536):
        self.target = (host, port)
        self.chunk = chunk
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def from_client(self, connection, data):
        pass

    def from_server(self, connection, data):
        pass

    def _accept(self):
        while True:
            client, _ = self.listener.accept()
            server = socket.create_connection(self.target)
            with self.lock:
                connection = self.connections
                self.connections += 1
                self.opened(connection)
            threading.Thread(target=self._pump, args=(client, server, connection, self.from_client),
                             daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client, connection, self.from_server),
                             daemon=True).start()

    def opened(self, connection):
        pass

    def _pump(self, source, sink, connection, hook):
        try:
            while True:
                data = source.recv(self.chunk)
                if not data:
                    break
                with self.lock:
                    hook(connection, data)
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
