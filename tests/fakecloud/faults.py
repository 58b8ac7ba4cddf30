"""Injected faults, requests held open, and the log of every call."""

import dataclasses
import threading
from typing import Optional

_ACTIONS = ('error', 'hang', 'hang_after', 'close', 'close_after')


@dataclasses.dataclass
class Fault:
    id: int
    operation: str
    service: Optional[str] = None
    region: Optional[str] = None  # None: every region
    nth: int = 1
    times: Optional[int] = 1
    action: str = 'error'
    code: Optional[str] = None
    message: str = ''
    status: int = 400
    hang_seconds: float = 3600.0
    dry_runs: bool = False  # whether EC2 dry runs meet it too, or only the real calls
    seen: int = 0
    fired: int = 0

    def matches(self, service, operation, region, dry_run):
        return (self.operation == operation and self.service in (None, service)
                and self.region in (None, region) and (self.dry_runs or not dry_run))


class FaultBook:
    """Faults by operation; the Nth matching call (counted from when the fault
    was added) and the times-1 calls after it get the fault."""

    def __init__(self):
        self._faults = []

    def add(self, spec):
        if not isinstance(spec, dict) or 'operation' not in spec:
            raise ValueError('a fault needs at least "operation"')
        known = {f.name for f in dataclasses.fields(Fault)} - {'id', 'seen', 'fired'}
        unknown = set(spec) - known
        if unknown:
            raise ValueError(f'unknown fault fields {sorted(unknown)}')
        fault = Fault(id=len(self._faults) + 1, **spec)
        if fault.action not in _ACTIONS:
            raise ValueError(f'action must be one of {_ACTIONS}')
        if fault.action == 'error' and not fault.code:
            raise ValueError('an error fault needs "code"')
        if fault.nth < 1 or (fault.times is not None and fault.times < 1):
            raise ValueError('nth and times count from 1')
        self._faults.append(fault)
        return fault

    def on_call(self, service, operation, region, dry_run=False):
        """The fault this call gets, if any; every matching fault counts the call."""
        chosen = None
        for fault in self._faults:
            if not fault.matches(service, operation, region, dry_run):
                continue
            fault.seen += 1
            last = None if fault.times is None else fault.nth + fault.times - 1
            if fault.seen >= fault.nth and (last is None or fault.seen <= last):
                fault.fired += 1
                chosen = chosen or fault
        return chosen

    def views(self):
        return [dataclasses.asdict(f) for f in self._faults]


class Hangs:
    """Requests held open until released (or their time runs out)."""

    def __init__(self):
        self._cond = threading.Condition()
        self._generation = 0
        self.waiting = 0

    def wait(self, seconds):
        with self._cond:
            generation = self._generation
            self.waiting += 1
            try:
                self._cond.wait_for(lambda: self._generation != generation, timeout=seconds)
            finally:
                if self._generation == generation:
                    self.waiting -= 1

    def release(self):
        # Released requests stop counting at once, not when their threads wake:
        # a test waiting for the next hang must not see a request it released.
        with self._cond:
            self._generation += 1
            released, self.waiting = self.waiting, 0
            self._cond.notify_all()
            return released


class CallLog:
    def __init__(self):
        self.entries = []

    def start(self, **fields):
        entry = {'seq': len(self.entries) + 1, 'time': None, 'service': None,
                 'operation': None,
                 'region': None, 'access_key': None, 'params': None, 'status': None,
                 'error_code': None, 'fault': None, 'user_agent': None, 'dry_run': False,
                 **fields}
        self.entries.append(entry)
        return entry
