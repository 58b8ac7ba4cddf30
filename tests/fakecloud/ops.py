"""The registry of implemented operations and what a handler is given."""

import dataclasses
import datetime

from credstore import Credential, CredentialStore

HANDLERS = {}


def operation(service, name):
    """Register fn(call, params) -> result dict as the handler of service/name."""
    def register(fn):
        HANDLERS[(service, name)] = fn
        return fn
    return register


@dataclasses.dataclass
class Call:
    region: object          # state.Region, or None for the SSO portal
    settings: dict
    now: datetime.datetime
    caller: Credential      # None for the SSO portal
    credentials: CredentialStore
    world: object           # world.World
