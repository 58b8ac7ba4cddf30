"""Listeners standing in for a launched server on a loopback address of its own.

Each test takes a random 127.x.y.z, so parallel runs never share a port."""
import os
import random
import socket
import ssl
import subprocess
import tempfile
import threading


def loopback_address():
    return "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                            random.randint(1, 254))


def certificate(subject):
    """(cert path, key path) of a self-signed certificate made by openssl."""
    folder = tempfile.mkdtemp(prefix="vorn-cert-")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", subject,
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


class Server:
    """Accepts on each port; 443 speaks TLS when tls_subject is given, else it
    closes every connection at once (a listener that is no TLS server)."""

    def __init__(self, address, ports=(22, 80, 443), tls_subject="/CN=www.example.com"):
        self.address = address
        self.listeners = []
        self.tls = None
        if tls_subject is not None:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*certificate(tls_subject))
        for port in ports:
            listener = socket.create_server((address, port))
            self.listeners.append(listener)
            threading.Thread(target=self._serve, args=(listener, port), daemon=True).start()

    def _serve(self, listener, port):
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            with connection:
                if port == 443 and self.tls:
                    try:
                        with self.tls.wrap_socket(connection, server_side=True):
                            pass
                    except (OSError, ssl.SSLError):
                        pass

    def close(self):
        for listener in self.listeners:
            try:
                listener.shutdown(socket.SHUT_RDWR)  # wakes the accepting thread
            except OSError:
                pass
            listener.close()
