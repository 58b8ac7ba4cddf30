"""Start fakecloud and drive its admin API from Python tests.

    from fakecloud import start_fake
    with start_fake({'regions': ['eu-west-1']}) as fake:
        env = fake.env('eu-west-1')          # AWS_* variables for a client
        fake.seed('instance', tags={'ManagedBy': 'quillbox'})
        fake.fault('RunInstances', code='InsufficientInstanceCapacity')
        fake.state()['regions']['eu-west-1']['instances']
"""

import json
import os
import subprocess
import sys
import tempfile
import urllib.error
import urllib.parse
import urllib.request

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'server.py')
# The fake is written for Debian's interpreter and its python3-botocore.
PYTHON = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else sys.executable


class AdminError(Exception):
    pass


class FakeCloud:
    def __init__(self, process, url):
        self.process = process
        self.url = url

    # -- plumbing --
    def admin(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f'{self.url}/__admin/{path}', data=data,
                                         method=method,
                                         headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(request) as answer:
                return json.load(answer)
        except urllib.error.HTTPError as e:
            raise AdminError(f'{method} {path}: {e.code} {e.read().decode()}') from None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        if self.process and self.process.stdout:
            self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    # -- settings and state --
    def configure(self, **settings):
        return self.admin('POST', 'config', settings)

    def settings(self):
        return self.admin('GET', 'config')

    def state(self):
        return self.admin('GET', 'state')

    def region_state(self, region=None):
        regions = self.state()['regions']
        return regions[region or next(iter(regions))]

    def calls(self, dry_runs=False, **match):
        """The calls that match; EC2 dry runs, which change nothing and answer
        only whether a call would be allowed, only with `dry_runs`."""
        query = urllib.parse.urlencode(match)
        calls = self.admin('GET', 'calls' + (f'?{query}' if query else ''))
        return calls if dry_runs else [c for c in calls if not c['dry_run']]

    def reset(self):
        return self.admin('POST', 'reset', {})

    # -- resources --
    def seed(self, kind, region=None, **fields):
        return self.admin('POST', 'seed', {'kind': kind, 'region': region, **fields})

    def update(self, kind, ident, region=None, **fields):
        return self.admin('POST', 'update', {'kind': kind, 'id': ident, 'region': region,
                                             **fields})

    def delete(self, kind, ident, region=None):
        return self.admin('POST', 'delete', {'kind': kind, 'id': ident, 'region': region})

    def shutdown(self, ident, region=None):
        """The instance powers itself off."""
        return self.admin('POST', 'shutdown', {'id': ident, 'region': region})

    # -- faults --
    def fault(self, operation, **spec):
        return self.admin('POST', 'faults', {'operation': operation, **spec})

    def clear_faults(self):
        return self.admin('POST', 'faults/clear', {})

    def hanging(self):
        return self.admin('GET', 'faults')['hanging']

    def release(self):
        return self.admin('POST', 'release', {})['released']

    # -- for clients --
    def credentials(self):
        first = self.settings()['credentials'][0]
        return first['access_key'], first['secret_key']

    def env(self, region=None):
        """Environment variables that point an AWS client at the fake."""
        key, secret = self.credentials()
        return {'AWS_ENDPOINT_URL': self.url, 'AWS_ACCESS_KEY_ID': key,
                'AWS_SECRET_ACCESS_KEY': secret,
                'AWS_REGION': region or self.settings()['regions'][0]}


def start_fake(settings=None, python=PYTHON, verbose=False):
    """Start a fake in its own process; it exits when this process does.

    settings are the fake's starting configuration, which reset() returns to."""
    with tempfile.NamedTemporaryFile('w', suffix='.json') as config:
        json.dump(settings or {}, config)
        config.flush()
        command = [python, SERVER, '--port', '0', '--exit-with-parent',
                   '--config', config.name]
        if verbose:
            command.append('--verbose')
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, text=True)
        line = process.stdout.readline()
    if not line.startswith('fakecloud listening on '):
        process.kill()
        process.wait()
        raise RuntimeError(f'fakecloud did not start (exit status {process.returncode})')
    return FakeCloud(process, line.split()[-1])
