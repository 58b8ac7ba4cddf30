"""Which calls a caller's policy refuses: a per-credential deny list of
operations, each optionally lifted by tag conditions, evaluated the way IAM
evaluates them for EC2 (aws:RequestTag on the request's TagSpecification entries,
aws:ResourceTag on the existing resources the request names)."""

import base64
import json

from errors import ApiError


def refusal(caller, service, name, params, region):
    """The denying rule's text, or None when the call is allowed."""
    if (service, name) == ('sts', 'GetCallerIdentity'):
        return None  # IAM never governs it, not even with an explicit deny
    for rule in _rules(caller.deny):
        if rule['action'] not in ('*', name):
            continue
        unless = rule.get('unless') or {}
        if not unless or not all(_holds(key, value, name, params, region)
                                 for key, value in unless.items()):
            return rule
    return None


def check_rule(rule):
    """Raises ValueError for a deny entry the fake cannot evaluate."""
    if isinstance(rule, str):
        return
    if not isinstance(rule, dict) or not isinstance(rule.get('action'), str) \
            or set(rule) - {'action', 'unless'}:
        raise ValueError('a deny entry is an operation name or {action, unless}')
    for key in rule.get('unless') or {}:
        if not key.startswith(('aws:RequestTag/', 'aws:ResourceTag/')):
            raise ValueError(f'unsupported condition key {key!r}')


def encoded_message(caller, service, name, rule):
    """What EC2 appends to an UnauthorizedOperation: an opaque token that STS
    DecodeAuthorizationMessage would turn back into the decision."""
    decision = {'allowed': False, 'explicitDeny': True,
                'context': {'principal': {'arn': caller.arn},
                            'action': f'{service}:{name}',
                            'conditions': rule.get('unless') or {}}}
    return base64.urlsafe_b64encode(json.dumps(decision).encode()).decode().rstrip('=')


def denied_error(caller, service, name, rule):
    if service != 'ec2':
        return None
    return ApiError('UnauthorizedOperation',
                    'You are not authorized to perform this operation. User: '
                    f'{caller.arn} is not authorized to perform: ec2:{name}. '
                    'Encoded authorization failure message: '
                    + encoded_message(caller, service, name, rule), 403)


_NOT_FOUND = {'instance': ('InvalidInstanceID.NotFound', "The instance ID '{}' does not exist"),
              'group': ('InvalidGroup.NotFound', "The security group '{}' does not exist"),
              'key': ('InvalidKeyPair.NotFound', "The key pair '{}' does not exist")}


def named_resources(name, params, region):
    """(kind, id, tags) of each resource the request acts on; tags are None
    for one that does not exist."""
    found = []
    for instance_id in list(params.get('InstanceIds', [])) + (
            [params['InstanceId']] if 'InstanceId' in params else []):
        instance = region.instances.get(instance_id)
        found.append(('instance', instance_id, instance.tags if instance else None))
    if 'GroupId' in params:
        group = region.security_groups.get(params['GroupId'])
        found.append(('group', params['GroupId'], group.tags if group else None))
    if name == 'DeleteKeyPair':
        pair = next((k for k in region.key_pairs.values()
                     if k.id == params.get('KeyPairId') or k.name == params.get('KeyName')), None)
        found.append(('key', params.get('KeyPairId') or params.get('KeyName'),
                      pair.tags if pair else None))
    return found


def missing_resource(name, params, region):
    """The NotFound error for the first named resource that does not exist,
    which EC2 answers a dry run with too."""
    for kind, ident, tags in named_resources(name, params, region):
        if tags is None:
            code, message = _NOT_FOUND[kind]
            return ApiError(code, message.format(ident))
    return None


def _rules(deny):
    if isinstance(deny, str):
        deny = [deny]
    return [{'action': r} if isinstance(r, str) else r for r in deny]


def _holds(key, expected, name, params, region):
    kind, _, tag = key.partition('/')
    if kind == 'aws:RequestTag':
        specs = params.get('TagSpecifications') or []
        return bool(specs) and all(
            any(t.get('Key') == tag and t.get('Value') == expected for t in s.get('Tags', []))
            for s in specs)
    resources = named_resources(name, params, region) if region else []
    return bool(resources) and all(tags is not None and tags.get(tag) == expected
                                   for _, _, tags in resources)
