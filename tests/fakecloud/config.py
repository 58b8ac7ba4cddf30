"""The fake's settings: defaults, validation of admin updates, and its clock."""

import copy
import datetime

import authz
import iam

DEFAULT_ACCESS_KEY = 'AKIAFAKECLOUD0000001'
DEFAULT_SECRET_KEY = 'fakecloud/secret/key/for/tests/only/000000'

DEFAULTS = {
    # Regions the fake serves; a request scoped to another region is refused.
    'regions': ['ap-northeast-2', 'us-east-1', 'eu-west-1'],
    # Regions that exist but are not enabled for the account (OptInRequired).
    'opt_in_required_regions': [],
    # Regions that need an opt-in and that the account has enabled: served,
    # and "opted-in" to DescribeRegions.
    'opted_in_regions': [],
    'account_id': '123456789012',
    # Long-term keys: access_key, secret_key, optional session_token,
    # optional deny: operation names, "*", or {action, unless: {condition
    # key: value}} (see authz.py), answered as access denied; optional
    # policy: an IAM identity policy the calls must pass (see iam.py).
    'credentials': [{'access_key': DEFAULT_ACCESS_KEY,
                     'secret_key': DEFAULT_SECRET_KEY}],
    # Seconds an instance spends in pending, in shutting-down and in stopping,
    # and a CloudFront distribution InProgress after each change.
    'latencies': {'pending': 0.0, 'shutting_down': 0.0, 'stopping': 0.0,
                  'distribution_deploy': 0.0},
    # False: CloudFront refuses to create distributions until AWS Support
    # has verified the account, as it does for some new accounts.
    'cloudfront_account_verified': True,
    # Seconds a terminated instance stays visible to Describe calls.
    'terminated_visible_seconds': 3600.0,
    # "auto": a fresh address from 203.0.113.0/24 per instance; an address:
    # that address for every instance; null: no public address at all.
    'public_ip': 'auto',
    # Added to the fake's clock: signatures, Date headers, launch times.
    'clock_skew_seconds': 0.0,
    # Seconds every signed call waits before it is served (network and
    # service time), calls in flight waiting side by side.
    'call_delay_seconds': 0.0,
    # Role ARNs AssumeRole accepts; null accepts any well-formed role ARN.
    'assumable_roles': None,
    # IAM Identity Center: access_token, account_id, role_name.
    'sso': [],
    # Applied quota values by service code and quota code (Service Quotas);
    # a code not listed answers NoSuchResourceException.
    'service_quotas': {'ec2': {'L-1216C47A': 32.0, 'L-DB2E81BA': 0.0}},
}


def merged(current, update):
    """The settings after an admin update; raises ValueError on a bad update."""
    if not isinstance(update, dict):
        raise ValueError('the configuration must be a JSON object')
    result = copy.deepcopy(current)
    for key, value in update.items():
        if key not in DEFAULTS:
            raise ValueError(f'unknown setting {key!r}')
        _check(key, value)
        if key == 'latencies':
            result[key] = {**result[key], **value}
        else:
            result[key] = value
    return result


def _check(key, value):
    if key in ('regions', 'opt_in_required_regions', 'opted_in_regions'):
        _expect(isinstance(value, list) and all(isinstance(r, str) for r in value),
                key, 'a list of region names')
    elif key == 'account_id':
        _expect(isinstance(value, str) and len(value) == 12 and value.isdigit(),
                key, 'twelve digits')
    elif key == 'credentials':
        _expect(isinstance(value, list) and all(
            isinstance(c, dict) and {'access_key', 'secret_key'} <= set(c)
            and set(c) <= {'access_key', 'secret_key', 'session_token', 'deny', 'policy'}
            for c in value), key,
            'a list of {access_key, secret_key[, session_token, deny, policy]}')
        for c in value:
            deny = c.get('deny', ())
            for rule in [deny] if isinstance(deny, str) else deny:
                authz.check_rule(rule)
            if 'policy' in c:
                iam.check_policy(c['policy'])
    elif key == 'latencies':
        _expect(isinstance(value, dict) and set(value) <= set(DEFAULTS['latencies'])
                and all(_non_negative(v) for v in value.values()),
                key, '{pending, shutting_down, stopping, distribution_deploy} in seconds')
    elif key == 'cloudfront_account_verified':
        _expect(isinstance(value, bool), key, 'true or false')
    elif key in ('terminated_visible_seconds', 'clock_skew_seconds'):
        _expect(isinstance(value, (int, float)) and not isinstance(value, bool),
                key, 'a number of seconds')
    elif key == 'call_delay_seconds':
        _expect(_non_negative(value), key, 'a number of seconds, at least 0')
    elif key == 'public_ip':
        _expect(value is None or isinstance(value, str), key, '"auto", an address or null')
    elif key == 'assumable_roles':
        _expect(value is None or isinstance(value, list), key, 'a list of role ARNs or null')
    elif key == 'service_quotas':
        _expect(isinstance(value, dict) and all(
            isinstance(codes, dict) and all(_non_negative(v) for v in codes.values())
            for codes in value.values()), key, '{service: {quota code: value}}')
    elif key == 'sso':
        _expect(isinstance(value, list) and all(
            isinstance(e, dict) and set(e) == {'access_token', 'account_id', 'role_name'}
            for e in value), key, 'a list of {access_token, account_id, role_name}')


def _non_negative(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and value >= 0


def _expect(ok, key, what):
    if not ok:
        raise ValueError(f'setting {key!r} must be {what}')


class Clock:
    """Wall-clock time shifted by the configured skew."""

    def __init__(self, settings):
        self._settings = settings

    def now(self):
        skew = self._settings()['clock_skew_seconds']
        return (datetime.datetime.now(datetime.timezone.utc)
                + datetime.timedelta(seconds=skew))
