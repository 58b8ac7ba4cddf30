"""One fake cloud: every request goes through authentication, the model checks,
the fault book and then the operation's handler, and is logged."""

import base64
import copy
import datetime
import threading
import time
import traceback
import urllib.parse
import uuid

# Handlers register themselves on import.
import cloudfront, cloudwatch, ec2_console, ec2_groups, ec2_instances, ec2_keys, ec2_network, ec2_power, ec2_run, ec2_tags, ec2_volumes, identity, pricing, quotas, ssm  # noqa: F401
import admin
import authz
import config
import protocols
import querywire
import sigv4
from credstore import CredentialStore
from errors import ApiError, auth_error
from faults import CallLog, FaultBook, Hangs
from ops import HANDLERS, Call
from world import World

CLOSE = object()  # answer: drop the connection without a response
# The global endpoint's, whatever regions the account serves.
CLOUDFRONT_SIGNING_REGION = 'us-east-1'


class Request:
    def __init__(self, method, target, headers, body):
        split = urllib.parse.urlsplit(target)
        self.method, self.path, self.query = method, split.path, split.query
        self.query_pairs = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        self.headers, self.body = headers, body
        self._form = None

    def form(self):
        """The Query parameters: the URL's for a GET, else the body's."""
        if self._form is None:
            try:
                text = self.query if self.method == 'GET' else self.body.decode('utf-8')
                self._form = querywire.parse_form(text)
            except UnicodeDecodeError:
                self._form = ApiError('MalformedQueryString', 'the body is not UTF-8')
            except ApiError as e:
                self._form = e
        if isinstance(self._form, ApiError):
            raise self._form
        return self._form


class FakeCloud:
    def __init__(self, settings):
        self._initial = config.merged(config.DEFAULTS, settings)
        self.lock = threading.RLock()
        self.hangs = Hangs()
        self.reset()

    def reset(self):
        with self.lock:
            self.settings = copy.deepcopy(self._initial)
            self.clock = config.Clock(lambda: self.settings)
            self.world = World(lambda: self.settings, self.clock)
            self.credentials = CredentialStore(lambda: self.settings)
            self.faults = FaultBook()
            self.calls = CallLog()
        self.hangs.release()

    def handle(self, request):
        """(status, headers, body text) or CLOSE."""
        if request.path == '/__admin' or request.path.startswith('/__admin/'):
            return admin.handle(self, request)
        service = protocols.classify(request)
        if service is None:
            return 400, {'Content-Type': 'text/plain'}, \
                'fakecloud: the request names no service (X-Amz-Target, Version or ' \
                'a SigV4 credential scope)\n'
        protocol = protocols.PROTOCOLS[service]
        request_id = str(uuid.uuid4())
        with self.lock:
            entry = self.calls.start(service=service, time=self.clock.now().isoformat(),
                                     operation=protocol.operation_name(request),
                                     user_agent=request.headers.get('User-Agent'))
        try:
            answer = self._serve(service, protocol, request, entry, request_id)
        except ApiError as error:
            answer = protocol.error(error, request_id)
            entry['error_code'] = error.code
        except Exception as error:  # a bug in the fake: say so loudly
            traceback.print_exc()
            answer = protocol.error(ApiError('InternalError', f'fakecloud bug: {error!r}', 500),
                                    request_id)
            entry['error_code'] = 'InternalError'
        entry['status'] = 'closed' if answer is CLOSE else answer[0]
        return answer

    def _serve(self, service, protocol, request, entry, request_id):
        with self.lock:
            now = self.clock.now()
            caller, region = self._authenticate(service, request, entry, now)
            operation, params = protocol.parse(request)
            name = operation.name
            entry.update(operation=name, params=_loggable(params),
                         dry_run=bool(service == 'ec2' and params.get('DryRun')))
            served_region = self._served_region(service, region)
            rule = authz.refusal(caller, service, name, params, served_region, self.world) \
                if caller is not None else None
            if rule is not None:
                raise authz.denied_error(caller, service, name, rule) or auth_error(
                    'denied', service,
                    f'User: {caller.arn} is not authorized to perform: {service}:{name}')
            handler = HANDLERS.get((service, name))
            if handler is None:
                raise ApiError('UnsupportedOperation', f'fakecloud does not implement {name}')
            dry_run = bool(service == 'ec2' and params.get('DryRun'))
            if dry_run:
                missing = authz.missing_resource(name, params, served_region)
                if missing:
                    raise missing
            # A dry run meets the endpoint's failures, where a fault says so.
            fault = self.faults.on_call(service, name, region, dry_run)
            if fault:
                entry['fault'] = fault.id
            world = self.world
            delay = self.settings['call_delay_seconds']
        # Outside the lock, so that calls in flight overlap as they would
        # against EC2's endpoints.
        time.sleep(delay)
        if fault and fault.action == 'close':
            return CLOSE
        if fault and fault.action == 'hang':
            self.hangs.wait(fault.hang_seconds)
        if fault and fault.code:
            raise ApiError(fault.code, fault.message, fault.status)
        if dry_run:
            raise ApiError('DryRunOperation',
                           'Request would have succeeded, but DryRun flag is set.', 412)
        with self.lock:
            if self.world is not world:
                # Held across a reset: the request belongs to a world that is
                # gone and must not act on the next test's.
                return CLOSE
            now = self.clock.now()
            call = Call(region=self._served_region(service, region),
                        settings=self.settings, now=now, caller=caller,
                        credentials=self.credentials, world=self.world)
            result = handler(call, params)
            answer = protocol.render(operation, result, request_id)
        if fault and fault.action == 'hang_after':
            # The request has taken effect; only its answer is held back.
            self.hangs.wait(fault.hang_seconds)
        if fault and fault.action == 'close_after':
            return CLOSE  # taken effect, answer lost with the connection
        return answer

    def _served_region(self, service, region):
        """The region whose resources the call sees; the Price List, which
        answers from its own few regions whatever the account's, and CloudFront,
        global, see none."""
        if region is None or service in ('pricing', 'cloudfront'):
            return None
        return self.world.region(region)

    def _authenticate(self, service, request, entry, now):
        """(caller, region); the SSO portal is unsigned and regionless."""
        if service == 'sso':
            return None, None
        try:
            scope = sigv4.parse_authorization(request.headers)
            entry.update(access_key=scope.access_key, region=scope.region)
            if scope.service != service:
                raise sigv4.AuthProblem('bad_signature', 'Credential should be scoped to '
                                        f"correct service: '{service}'.")
            if service == 'cloudfront' and scope.region != CLOUDFRONT_SIGNING_REGION or \
                    service != 'cloudfront' and scope.region not in self.settings['regions'] \
                    and not (service == 'pricing' and scope.region in pricing.ENDPOINT_REGIONS):
                raise sigv4.AuthProblem(
                    'bad_signature',
                    f"Credential should be scoped to a valid region, not '{scope.region}'.")
            caller = self.credentials.lookup(scope.access_key)
            if caller is None:
                raise sigv4.AuthProblem('unknown_key')
            if caller.session_token != request.headers.get('X-Amz-Security-Token'):
                raise sigv4.AuthProblem('unknown_key')
            if caller.expires_at is not None and now >= caller.expires_at:
                raise sigv4.AuthProblem('expired_token')
            sigv4.check_time(request.headers, scope, now)
            sigv4.check_signature(request, scope, caller.secret_key)
            if scope.region in self.settings['opt_in_required_regions']:
                raise sigv4.AuthProblem('opt_in')
        except sigv4.AuthProblem as problem:
            raise auth_error(problem.kind, service, problem.detail) from None
        return caller, scope.region


def _loggable(value):
    if isinstance(value, dict):
        return {k: ('<redacted>' if k == 'accessToken' else _loggable(v))
                for k, v in value.items()}
    if isinstance(value, list):
        return [_loggable(v) for v in value]
    if isinstance(value, bytes):
        return base64.b64encode(value).decode()
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    return value
