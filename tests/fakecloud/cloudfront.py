"""CloudFront web distributions: global to the account, each change
InProgress for the configured `distribution_deploy` latency, then Deployed;
every change and the delete name the current ETag.

A distribution keeps its configuration as CloudFront answers it: what the
create sent, with the defaults CloudFront fills in, so that a client that
reads, changes and sends it back must carry what it never set.
"""

import copy
import dataclasses
import datetime
import ipaddress
import secrets
import string

from errors import ApiError
from ops import operation

NOT_VERIFIED_MESSAGE = (
    'Your account must be verified before you can add new CloudFront resources. To verify '
    'your account, please contact AWS Support (https://console.aws.amazon.com/support/home#/) '
    'and include this error message.')

# The AWS-managed policies, by ID.
MANAGED_CACHE_POLICIES = {
    '4135ea2d-6df8-44a3-9df3-4b5a84be39ad': 'CachingDisabled',
    '658327ea-f89d-4fab-a63d-7e88639e58f6': 'CachingOptimized',
}
MANAGED_ORIGIN_REQUEST_POLICIES = {
    '216adef6-5c7f-47e4-b989-5492eafa07d3': 'AllViewer',
    'b689b0a8-53d0-40ab-baf2-68738e2966ac': 'AllViewerExceptHostHeader',
    '88a5eaf4-2fd4-4709-b370-b4c650ea3fcf': 'CORS-S3Origin',
}

_ID_ALPHABET = string.ascii_uppercase + string.digits


def _token(length):
    return ''.join(secrets.choice(_ID_ALPHABET) for _ in range(length))


@dataclasses.dataclass
class Distribution:
    id: str
    arn: str
    domain_name: str
    config: dict
    requested: dict  # the create's configuration, which a repeated create must match
    tags: dict
    etag: str
    last_modified: datetime.datetime
    deployed_at: datetime.datetime
    # What CloudWatch reports of it (AWS/CloudFront, Region=Global): tests
    # set [{time, bytes}] and [{time, count}] through the admin update.
    bytes_downloaded: list = dataclasses.field(default_factory=list)
    requests: list = dataclasses.field(default_factory=list)

    def status(self, now):
        return 'Deployed' if now >= self.deployed_at else 'InProgress'


class Distributions:
    """The account's distributions, in the order they were made."""

    def __init__(self):
        self.items = {}


def seed(state, settings, now, spec):
    """A deployed distribution of someone's (global: a `region` is ignored):
    `comment`, `tags` {}, `enabled` [true], `origin` [origin.example.com]."""
    unknown = set(spec) - {'kind', 'region', 'comment', 'tags', 'enabled', 'origin'}
    if unknown:
        raise ValueError(f'distribution has no fields {sorted(unknown)}')
    config = {'CallerReference': _token(12),
              'Origins': {'Quantity': 1, 'Items': [{
                  'Id': 'origin', 'DomainName': spec.get('origin', 'origin.example.com'),
                  'CustomOriginConfig': {'HTTPPort': 80, 'HTTPSPort': 443,
                                         'OriginProtocolPolicy': 'http-only'}}]},
              'DefaultCacheBehavior': {'TargetOriginId': 'origin',
                                       'ViewerProtocolPolicy': 'allow-all',
                                       'CachePolicyId': '658327ea-f89d-4fab-a63d-7e88639e58f6'},
              'Comment': spec.get('comment', ''), 'Enabled': spec.get('enabled', True)}
    distribution = _new(state, settings, now, config, dict(spec.get('tags', {})))
    distribution.deployed_at = now
    return {'id': distribution.id, 'arn': distribution.arn}


def update(state, ident, changes):
    """Sets the metric samples of distribution `ident`."""
    distribution = state.items.get(ident)
    if distribution is None:
        raise ValueError(f'no distribution {ident!r}')
    unknown = set(changes) - {'region', 'bytes_downloaded', 'requests'}
    if unknown:
        raise ValueError(f'distribution has no fields {sorted(unknown)}')
    for name in ('bytes_downloaded', 'requests'):
        if name in changes:
            setattr(distribution, name, changes[name])
    return {'id': distribution.id}


def _new(state, settings, now, config, tags):
    ident = 'E' + _token(13)
    distribution = Distribution(
        id=ident, arn=f'arn:aws:cloudfront::{settings["account_id"]}:distribution/{ident}',
        domain_name=f'd{secrets.token_hex(7)}.cloudfront.net', config=_filled(config),
        requested=copy.deepcopy(config), tags=tags, etag='E' + _token(13), last_modified=now,
        deployed_at=now + datetime.timedelta(seconds=settings['latencies']['distribution_deploy']))
    state.items[ident] = distribution
    return distribution


def _state(call):
    return call.world.distributions


def _deploy_time(call):
    return call.now + datetime.timedelta(seconds=call.settings['latencies']['distribution_deploy'])


def _filled(config):
    """The configuration with the defaults CloudFront answers for what was left out."""
    config = copy.deepcopy(config)
    none = {'Quantity': 0}
    for key, default in (('Aliases', none), ('DefaultRootObject', ''), ('OriginGroups', none),
                         ('CacheBehaviors', none), ('CustomErrorResponses', none),
                         ('Logging', {'Enabled': False, 'IncludeCookies': False,
                                      'Bucket': '', 'Prefix': ''}),
                         ('PriceClass', 'PriceClass_All'),
                         ('Restrictions', {'GeoRestriction': {'RestrictionType': 'none',
                                                              'Quantity': 0}}),
                         ('WebACLId', ''), ('HttpVersion', 'http2'), ('IsIPV6Enabled', False),
                         ('ContinuousDeploymentPolicyId', ''), ('Staging', False)):
        config.setdefault(key, copy.deepcopy(default))
    for origin in config['Origins'].get('Items', []):
        for key, default in (('OriginPath', ''), ('CustomHeaders', none),
                             ('ConnectionAttempts', 3), ('ConnectionTimeout', 10),
                             ('OriginShield', {'Enabled': False}),
                             ('OriginAccessControlId', '')):
            origin.setdefault(key, copy.deepcopy(default))
        custom = origin.get('CustomOriginConfig')
        if custom is not None:
            custom.setdefault('OriginSslProtocols', {'Quantity': 1, 'Items': ['TLSv1.2']})
            custom.setdefault('OriginReadTimeout', 30)
            custom.setdefault('OriginKeepaliveTimeout', 5)
    behaviour = config['DefaultCacheBehavior']
    for key, default in (('TrustedSigners', {'Enabled': False, 'Quantity': 0}),
                         ('TrustedKeyGroups', {'Enabled': False, 'Quantity': 0}),
                         ('SmoothStreaming', False), ('Compress', False),
                         ('LambdaFunctionAssociations', none), ('FunctionAssociations', none),
                         ('FieldLevelEncryptionId', '')):
        behaviour.setdefault(key, copy.deepcopy(default))
    viewer = config.setdefault('ViewerCertificate', {'CloudFrontDefaultCertificate': True})
    if viewer.get('CloudFrontDefaultCertificate'):
        viewer.setdefault('SSLSupportMethod', 'vip')
        viewer.setdefault('MinimumProtocolVersion', 'TLSv1')
        viewer.setdefault('CertificateSource', 'cloudfront')
    return config


def _check_quantities(value, path='DistributionConfig'):
    """CloudFront's InconsistentQuantities: each Quantity counts its Items."""
    if isinstance(value, dict):
        if 'Quantity' in value and value['Quantity'] != len(value.get('Items', [])):
            raise ApiError('InconsistentQuantities',
                           f'The value of Quantity and the size of Items do not match ({path}).')
        for key, child in value.items():
            _check_quantities(child, f'{path}.{key}')
    elif isinstance(value, list):
        for item in value:
            _check_quantities(item, path)


def _check_config(config):
    _check_quantities(config)
    origins = config['Origins'].get('Items', [])
    if not origins:
        raise ApiError('InvalidArgument', 'The parameter Origins must contain at least one origin.')
    ids = [o['Id'] for o in origins]
    if len(set(ids)) != len(ids):
        raise ApiError('InvalidArgument', 'The parameter origin Id must be unique.')
    for origin in origins:
        try:
            ipaddress.ip_address(origin['DomainName'])
        except ValueError:
            pass
        else:
            raise ApiError('InvalidArgument',
                           'The parameter origin name cannot be an IP address.')
        if 'CustomOriginConfig' not in origin and 'S3OriginConfig' not in origin:
            raise ApiError('InvalidOrigin', 'The specified origin server does not exist or is '
                           'not valid.')
        for header in origin.get('CustomHeaders', {}).get('Items', []):
            if header['HeaderName'].lower() in ('host', 'content-length', 'connection'):
                raise ApiError('InvalidArgument', f'The parameter HeaderName : '
                               f'{header["HeaderName"]} is not allowed.')
    behaviour = config['DefaultCacheBehavior']
    if behaviour['TargetOriginId'] not in ids:
        raise ApiError('NoSuchOrigin', 'One or more of your origins or origin groups do not '
                       'exist.', 404)
    policy = behaviour.get('CachePolicyId')
    if policy is None and 'ForwardedValues' not in behaviour:
        raise ApiError('InvalidArgument', 'The parameter ForwardedValues is required.')
    if policy is not None and policy not in MANAGED_CACHE_POLICIES:
        raise ApiError('NoSuchCachePolicy', 'The cache policy does not exist.', 404)
    request_policy = behaviour.get('OriginRequestPolicyId')
    if request_policy is not None and request_policy not in MANAGED_ORIGIN_REQUEST_POLICIES:
        raise ApiError('NoSuchOriginRequestPolicy', 'The origin request policy does not exist.', 404)
    methods = behaviour.get('AllowedMethods')
    if methods and not set(methods['CachedMethods']['Items']) <= set(methods['Items']):
        raise ApiError('InvalidArgument', 'The cached methods must be among the allowed ones.')


def _api(distribution, now):
    return {'Id': distribution.id, 'ARN': distribution.arn, 'Status': distribution.status(now),
            'LastModifiedTime': distribution.last_modified, 'InProgressInvalidationBatches': 0,
            'DomainName': distribution.domain_name,
            'ActiveTrustedSigners': {'Enabled': False, 'Quantity': 0},
            'ActiveTrustedKeyGroups': {'Enabled': False, 'Quantity': 0},
            'DistributionConfig': distribution.config}


def _summary(distribution, now):
    config = distribution.config
    summary = {key: config[key] for key in (
        'Aliases', 'Origins', 'OriginGroups', 'DefaultCacheBehavior', 'CacheBehaviors',
        'CustomErrorResponses', 'Comment', 'PriceClass', 'Enabled', 'ViewerCertificate',
        'Restrictions', 'WebACLId', 'HttpVersion', 'IsIPV6Enabled', 'Staging')}
    return {'Id': distribution.id, 'ARN': distribution.arn, 'Status': distribution.status(now),
            'LastModifiedTime': distribution.last_modified,
            'DomainName': distribution.domain_name, **summary}


def _find(call, ident):
    distribution = _state(call).items.get(ident)
    if distribution is None:
        raise ApiError('NoSuchDistribution', 'The specified distribution does not exist.', 404)
    return distribution


def _check_version(distribution, params):
    if not params.get('IfMatch'):
        raise ApiError('InvalidIfMatchVersion',
                       'The If-Match version is missing or not valid for the resource.')
    if params['IfMatch'] != distribution.etag:
        raise ApiError('PreconditionFailed',
                       'The precondition given in one or more of the request-header fields '
                       'evaluated to false.', 412)


def _check_tags(tags):
    keys = [t['Key'] for t in tags]
    if len(set(keys)) != len(keys):
        raise ApiError('InvalidTagging', 'Duplicate tag keys are not allowed.')
    return {t['Key']: t.get('Value', '') for t in tags}


def _answer(distribution, now, changed=False):
    """The distribution and its ETag; the answer to a change itself is
    InProgress, however short the deployment."""
    api = _api(distribution, now)
    if changed:
        api['Status'] = 'InProgress'
    return {'Distribution': api, 'ETag': distribution.etag}


@operation('cloudfront', 'CreateDistributionWithTags')
def create_distribution_with_tags(call, params):
    if not call.settings['cloudfront_account_verified']:
        raise ApiError('AccessDenied', NOT_VERIFIED_MESSAGE, 403)
    given = params['DistributionConfigWithTags']
    config = given['DistributionConfig']
    tags = _check_tags(given['Tags'].get('Items', []))
    _check_config(config)
    state = _state(call)
    reference = config['CallerReference']
    for existing in state.items.values():
        if existing.config['CallerReference'] != reference:
            continue
        # The same request again gets the same answer; another with the
        # reference taken is refused.
        if existing.requested != config:
            raise ApiError('DistributionAlreadyExists',
                           'The caller reference that you are using to create a distribution '
                           'is associated with another distribution.', 409)
        return {**_answer(existing, call.now), 'Location': _location(existing)}
    distribution = _new(state, call.settings, call.now, config, tags)
    return {**_answer(distribution, call.now, changed=True), 'Location': _location(distribution)}


def _location(distribution):
    return f'https://cloudfront.amazonaws.com/2020-05-31/distribution/{distribution.id}'


@operation('cloudfront', 'GetDistribution')
def get_distribution(call, params):
    return _answer(_find(call, params['Id']), call.now)


@operation('cloudfront', 'GetDistributionConfig')
def get_distribution_config(call, params):
    distribution = _find(call, params['Id'])
    return {'DistributionConfig': distribution.config, 'ETag': distribution.etag}


@operation('cloudfront', 'UpdateDistribution')
def update_distribution(call, params):
    distribution = _find(call, params['Id'])
    _check_version(distribution, params)
    config = params['DistributionConfig']
    if config['CallerReference'] != distribution.config['CallerReference']:
        raise ApiError('IllegalUpdate', 'The update contains modifications that are not allowed.')
    _check_config(config)
    distribution.config = _filled(config)
    distribution.etag = 'E' + _token(13)
    distribution.last_modified = call.now
    distribution.deployed_at = _deploy_time(call)
    return _answer(distribution, call.now, changed=True)


@operation('cloudfront', 'DeleteDistribution')
def delete_distribution(call, params):
    distribution = _find(call, params['Id'])
    _check_version(distribution, params)
    if distribution.config['Enabled'] or distribution.status(call.now) != 'Deployed':
        raise ApiError('DistributionNotDisabled',
                       'The distribution you are trying to delete has not been disabled.', 409)
    del _state(call).items[distribution.id]
    return {}


@operation('cloudfront', 'ListDistributions')
def list_distributions(call, params):
    try:
        limit = int(params.get('MaxItems', '100'))
    except ValueError:
        raise ApiError('InvalidArgument', 'MaxItems must be a number.') from None
    if not 1 <= limit <= 1000:
        raise ApiError('InvalidArgument', 'MaxItems must be between 1 and 1000.')
    every = list(_state(call).items.values())
    marker = params.get('Marker', '')
    start = 0
    if marker:
        ids = [d.id for d in every]
        if marker not in ids:
            raise ApiError('InvalidArgument', 'The marker is not valid.')
        start = ids.index(marker) + 1
    page = every[start:start + limit]
    truncated = start + limit < len(every)
    result = {'Marker': marker, 'MaxItems': limit, 'IsTruncated': truncated,
              'Quantity': len(page)}
    if page:
        result['Items'] = [_summary(d, call.now) for d in page]
    if truncated:
        result['NextMarker'] = page[-1].id
    return {'DistributionList': result}


@operation('cloudfront', 'ListTagsForResource')
def list_tags_for_resource(call, params):
    arn = params['Resource']
    distribution = next((d for d in _state(call).items.values() if d.arn == arn), None)
    if distribution is None:
        raise ApiError('NoSuchResource', 'The specified resource does not exist.', 404)
    return {'Tags': {'Items': [{'Key': k, 'Value': v} for k, v in distribution.tags.items()]}}
