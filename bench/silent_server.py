"""Holds the status ports of one loopback address in the state of a server
behind a firewall that drops every packet: each port listens with a full
accept queue, so the kernel drops every further SYN. Prints the address
once ready and holds until stdin closes."""
import random
import socket
import sys

address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                            random.randint(1, 254))
held = []
for port in (22, 80, 443, 8443):
    listener = socket.socket()
    listener.bind((address, port))
    listener.listen(0)
    held.append(listener)
    while True:
        client = socket.socket()
        client.settimeout(0.3)
        try:
            client.connect((address, port))
        except socket.timeout:
            client.close()
            break
        held.append(client)
print(address, flush=True)
sys.stdin.read()
