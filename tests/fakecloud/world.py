"""All regions of the fake account, created on first use, and the public address pool."""

import ipaddress

from cloudfront import Distributions
from state import Region

_POOL = ipaddress.ip_network('203.0.113.0/24')


class World:
    def __init__(self, settings, clock):
        self._settings = settings
        self._clock = clock
        self.regions = {}
        self.distributions = Distributions()  # global, as CloudFront is
        self._handed_out = 0

    def account_id(self):
        return self._settings()['account_id']

    def region(self, name):
        if name not in self.regions:
            self.regions[name] = Region(name, self._settings()['account_id'], self._clock.now())
        return self.regions[name]

    def public_ip(self, settings):
        """The address the next instance gets, or None when none are handed out."""
        choice = settings['public_ip']
        if choice != 'auto':
            return choice
        self._handed_out += 1
        return str(_POOL.network_address + 1 + (self._handed_out - 1) % 254)
