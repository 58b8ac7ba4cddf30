"""A stand-in for a machine's network card: one end of a veth pair in the
test's own network namespace, holding the default route, and the other end
in a namespace of its own standing for the internet, from which datagrams
arrive on that interface as they would from outside."""
import socket
import subprocess


def _ip(*args, netns_pid=None):
    prefix = ["nsenter", "-t", str(netns_pid), "-n"] if netns_pid else []
    subprocess.run(prefix + ["ip", *args], check=True, capture_output=True, text=True)


class Uplink:
    def __init__(self, name, subnet):
        """name: the interface's name; subnet: the first three octets of a
        private /24, such as "10.77.0": the interface gets .1, the outside .2."""
        self.name, self.address, self.outside = name, f"{subnet}.1", f"{subnet}.2"
        self._peer = f"{name}p"
        self._world = subprocess.Popen(["unshare", "--net", "sleep", "infinity"])
        try:
            _ip("link", "add", name, "type", "veth", "peer", "name", self._peer)
            _ip("link", "set", self._peer, "netns", str(self._world.pid))
            _ip("addr", "add", f"{self.address}/24", "dev", name)
            _ip("link", "set", name, "up")
            for args in (("addr", "add", f"{self.outside}/24", "dev", self._peer),
                         ("link", "set", self._peer, "up")):
                _ip(*args, netns_pid=self._world.pid)
        except BaseException:
            self.close()
            raise

    def make_default(self):
        _ip("route", "replace", "default", "via", self.outside, "dev", self.name)

    def arrives_at(self, port, listen_port, timeout=3.0):
        """Whether a datagram sent from outside to `port` of this interface
        reaches a socket listening on `listen_port` here."""
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as listener:
            listener.bind(("0.0.0.0", listen_port))
            listener.settimeout(timeout)
            subprocess.run(["nsenter", "-t", str(self._world.pid), "-n", "python3", "-c",
                            "import socket, sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM)"
                            ".sendto(b'hop', (sys.argv[1], int(sys.argv[2])))",
                            self.address, str(port)], check=True)
            try:
                data, _ = listener.recvfrom(16)
            except socket.timeout:
                return False
            return data == b"hop"

    def close(self):
        subprocess.run(["ip", "link", "del", self.name], capture_output=True)
        self._world.kill()
        self._world.wait()
