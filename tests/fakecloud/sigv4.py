"""Signature Version 4 checks, computed by botocore's own signer.

The request is rebuilt from what arrived (the signed headers, the path, the
query and the body) and signed again with the secret the fake holds for the
access key, at the request's own X-Amz-Date; the signatures must be equal.
"""

import dataclasses
import datetime
import hashlib
import hmac
import re

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.compat import HTTPHeaders
from botocore.credentials import Credentials

MAX_SKEW = datetime.timedelta(minutes=15)

_AUTHORIZATION = re.compile(
    r'AWS4-HMAC-SHA256 Credential=(?P<key>[^/\s,]+)/(?P<date>[0-9]{8})/'
    r'(?P<region>[^/\s,]+)/(?P<service>[^/\s,]+)/aws4_request,\s*'
    r'SignedHeaders=(?P<headers>[^,\s]+),\s*Signature=(?P<signature>[0-9a-f]{64})\Z')


class AuthProblem(Exception):
    """A failed check; kind selects the service's error code."""

    def __init__(self, kind, detail=None):
        super().__init__(detail or kind)
        self.kind = kind
        self.detail = detail


@dataclasses.dataclass
class Scope:
    access_key: str
    date: str
    region: str
    service: str
    signed_headers: list
    signature: str


def parse_authorization(headers):
    value = headers.get('Authorization')
    if value is None:
        raise AuthProblem('missing')
    match = _AUTHORIZATION.match(value.strip())
    if not match:
        raise AuthProblem('incomplete',
                          'Authorization header requires Credential, '
                          'SignedHeaders and Signature parameters.')
    return Scope(match['key'], match['date'], match['region'], match['service'],
                 match['headers'].split(';'), match['signature'])


def check_time(headers, scope, now):
    amz_date = headers.get('X-Amz-Date', '')
    try:
        signed_at = datetime.datetime.strptime(amz_date, '%Y%m%dT%H%M%SZ').replace(
            tzinfo=datetime.timezone.utc)
    except ValueError:
        raise AuthProblem('incomplete', 'X-Amz-Date must be YYYYMMDDTHHMMSSZ') from None
    if scope.date != amz_date[:8]:
        raise AuthProblem('bad_signature',
                          'Date in Credential scope does not match YYYYMMDD '
                          'from ISO-8601 version of date from HTTP')
    if abs(now - signed_at) > MAX_SKEW:
        raise AuthProblem(
            'skewed',
            f'Signature expired: {amz_date} is now earlier than '
            f'{(now - MAX_SKEW).strftime("%Y%m%dT%H%M%SZ")} '
            f'({now.strftime("%Y%m%dT%H%M%SZ")} - 15 min.)'
            if signed_at < now else
            f'Signature not yet current: {amz_date} is still later than '
            f'{(now + MAX_SKEW).strftime("%Y%m%dT%H%M%SZ")} '
            f'({now.strftime("%Y%m%dT%H%M%SZ")} + 15 min.)')


class _DeclaredHeadersSigner(SigV4Auth):
    """botocore's signer over exactly the headers the client declared signed.

    botocore leaves Expect and User-Agent out when it signs, but a client may
    sign them (curl signs Expect), and AWS then checks them."""

    def __init__(self, credentials, scope):
        super().__init__(credentials, scope.service, scope.region)
        self._names = scope.signed_headers

    def headers_to_sign(self, request):
        headers = HTTPHeaders()
        for name in self._names:
            for value in request.headers.get_all(name) or ():
                headers[name] = value
        return headers


def check_signature(request, scope, secret_key):
    """request: method, path, query_pairs, headers (email.message), body."""
    if 'host' not in scope.signed_headers:
        raise AuthProblem('bad_signature', "'Host' must be a signed header")
    content_hash = request.headers.get('X-Amz-Content-SHA256')
    if content_hash is not None and content_hash != hashlib.sha256(request.body).hexdigest():
        raise AuthProblem('bad_signature',
                          "The provided 'x-amz-content-sha256' header does not "
                          'match what was computed.')
    rebuilt = AWSRequest(method=request.method,
                         url=f'http://{request.headers.get("Host", "")}{request.path}',
                         data=request.body, params=request.query_pairs)
    for name in scope.signed_headers:
        values = request.headers.get_all(name)
        if not values:
            raise AuthProblem('bad_signature', f'signed header {name} is missing')
        for value in values:
            rebuilt.headers[name] = value
    rebuilt.context['timestamp'] = request.headers.get('X-Amz-Date')
    signer = _DeclaredHeadersSigner(Credentials(scope.access_key, secret_key), scope)
    canonical = signer.canonical_request(rebuilt)
    expected = signer.signature(signer.string_to_sign(rebuilt, canonical), rebuilt)
    if not hmac.compare_digest(expected, scope.signature):
        raise AuthProblem('bad_signature')
