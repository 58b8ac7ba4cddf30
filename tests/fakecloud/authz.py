"""Which calls a caller's policy refuses. Two ways to say it, per credential:
a deny list of operations, each optionally lifted by tag conditions, and an
IAM identity policy (iam.py). Both are evaluated the way IAM evaluates them
for EC2: aws:RequestTag on the request's TagSpecification entries for what
the call creates, aws:ResourceTag on the existing resources the request
names, each resource authorised on its own (see authorizations); and for
CloudFront as its Service Authorization Reference maps each operation to its
actions, aws:RequestTag on the tags a create carries and aws:ResourceTag on
the distribution a call names."""

import base64
import json

import iam
from errors import ApiError

# The IAM prefix of each service, where the fake's name differs.
_IAM_PREFIX = {'monitoring': 'cloudwatch'}


def refusal(caller, service, name, params, region, world=None):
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
    if caller.policy is not None:
        for action, resource, context in authorizations(service, name, params, region, world):
            if not iam.allows(caller.policy, action, resource, context):
                return {'action': name, 'resource': resource, 'unless': context}
    return None


def authorizations(service, name, params, region, world=None):
    """(IAM action, resource ARN, condition context) of every authorisation
    the call needs: one per resource it creates or uses, as EC2 documents for
    each action, plus ec2:CreateTags for each resource it tags as it creates it.
    Calls without resource-level permissions are one authorisation on "*"."""
    action = f'{_IAM_PREFIX.get(service, service)}:{name}'
    if service == 'cloudfront' and world is not None:
        return _cloudfront_authorizations(name, params, world)
    if service == 'ec2' and region is not None:
        return [(f'ec2:{a}', r, c) for a, r, c in _ec2_authorizations(name, params, region)]
    if service == 'ssm' and name == 'GetParameter' and region is not None:
        account = '' if params.get('Name', '').startswith('/aws/service/') else region.account_id
        return [(action, f'arn:aws:ssm:{region.name}:{account}:parameter'
                 f'{params.get("Name", "")}', {})]
    if service == 'servicequotas' and region is not None:
        return [(action, f'arn:aws:servicequotas:{region.name}:{region.account_id}:'
                 f'{params.get("ServiceCode")}/{params.get("QuotaCode")}', {})]
    return [(action, '*', {})]


def _ec2_authorizations(name, params, region):
    def arn(kind, ident, account=region.account_id):
        return f'arn:aws:ec2:{region.name}:{account}:{kind}/{ident}'

    tag_specs = {s.get('ResourceType'): {t.get('Key'): t.get('Value', '')
                                         for t in s.get('Tags') or []}
                 for s in params.get('TagSpecifications') or []}

    def created(kind):
        tags = tag_specs.get(kind)
        context = {} if tags is None else {**{f'aws:RequestTag/{k}': v for k, v in tags.items()},
                                           'aws:TagKeys': list(tags)}
        return (name, arn(kind, '*'), context)

    def used(kind, ident, tags, account=region.account_id):
        return (name, arn(kind, ident, account),
                {f'aws:ResourceTag/{k}': v for k, v in (tags or {}).items()})

    def tagging():
        return [('CreateTags', arn(kind, '*'),
                 {**created(kind)[2], 'ec2:CreateAction': name}) for kind in tag_specs]

    if name == 'RunInstances':
        return _run_instances(params, region, created, used) + tagging()
    if name == 'CreateKeyPair':
        return [created('key-pair')] + tagging()
    if name == 'CreateSecurityGroup':
        vpc = region.vpcs.get(params.get('VpcId')) or region.default_vpc()
        return [created('security-group')] + (
            [used('vpc', vpc.id, vpc.tags)] if vpc else []) + tagging()
    if name == 'CreateTags':
        return _create_tags(params, region, used)
    # Existing resources: one that does not exist is left to the NotFound
    # the operation answers.
    existing = [used(_ARN_KIND[kind], ident, tags)
                for kind, ident, tags in named_resources(name, params, region)
                if tags is not None]
    return existing or [(name, '*', {})]


def _create_tags(params, region, used):
    """One authorisation per resource tagged, with the tags it has and
    those the request adds."""
    added = {t.get('Key'): t.get('Value', '') for t in params.get('Tags') or []}
    context = {**{f'aws:RequestTag/{k}': v for k, v in added.items()},
               'aws:TagKeys': list(added)}
    found = []
    for ident in params.get('Resources') or []:
        kind = {'i': 'instance', 'sg': 'security-group'}.get(ident.split('-', 1)[0])
        resource = None
        if kind == 'instance':
            resource = region.instances.get(ident)
        elif kind == 'security-group':
            resource = region.security_groups.get(ident)
        name, arn, tags = used(kind or 'resource', ident, resource.tags if resource else {})
        found.append((name, arn, {**tags, **context}))
    return found or [('CreateTags', '*', context)]


# CloudFront operations whose IAM actions differ from their names.
_CLOUDFRONT_ACTIONS = {'CreateDistributionWithTags': ('CreateDistribution', 'TagResource')}


def _cloudfront_authorizations(name, params, world):
    account = world.account_id()
    actions = [f'cloudfront:{a}' for a in _CLOUDFRONT_ACTIONS.get(name, (name,))]
    if name == 'ListDistributions':
        return [(actions[0], '*', {})]
    if name == 'CreateDistributionWithTags':
        tags = {t.get('Key'): t.get('Value', '') for t in
                params.get('DistributionConfigWithTags', {}).get('Tags', {}).get('Items') or []}
        context = {**{f'aws:RequestTag/{k}': v for k, v in tags.items()},
                   'aws:TagKeys': list(tags)}
        return [(a, f'arn:aws:cloudfront::{account}:distribution/*', context) for a in actions]
    arn = params.get('Resource') or f'arn:aws:cloudfront::{account}:distribution/{params.get("Id")}'
    named = next((d for d in world.distributions.items.values() if d.arn == arn), None)
    context = {f'aws:ResourceTag/{k}': v for k, v in (named.tags if named else {}).items()}
    return [(a, arn, context) for a in actions]


_ARN_KIND = {'instance': 'instance', 'group': 'security-group', 'key': 'key-pair'}


def _run_instances(params, region, created, used):
    requests = [created('instance'), created('volume')]
    specs = params.get('NetworkInterfaces') or [{'SubnetId': params.get('SubnetId'),
                                                'Groups': params.get('SecurityGroupIds')}]
    for spec in specs:
        eni = spec.get('NetworkInterfaceId')
        if eni:
            # Every instance's primary interface is eni-<its ID>; the fake
            # keeps no tags of its own for interfaces.
            owner = region.instances.get('i-' + eni.removeprefix('eni-'))
            if owner is not None:
                requests.append(used('network-interface', eni, {}))
            continue
        requests.append(created('network-interface'))
        subnet = region.subnets.get(spec.get('SubnetId')) or _default_subnet(region)
        if subnet is not None:
            requests.append(used('subnet', subnet.id, subnet.tags))
        for group_id in spec.get('Groups') or []:
            group = region.security_groups.get(group_id)
            if group is not None:
                requests.append(used('security-group', group.id, group.tags))
    image = region.images.get(params.get('ImageId'))
    if image is not None:
        requests.append(used('image', image.id, image.tags, account=''))
    pair = region.key_pairs.get(params.get('KeyName'))
    if pair is not None:
        requests.append(used('key-pair', pair.name, pair.tags))
    return requests


def _default_subnet(region):
    vpc = region.default_vpc()
    return vpc and next((s for s in region.subnets.values()
                         if s.vpc_id == vpc.id and s.default_for_az), None)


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
