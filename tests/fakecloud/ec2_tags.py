"""Tags added to resources that exist, as EC2's CreateTags adds them: every
named resource must exist before any is changed, and a key already there
takes the new value."""

from ec2_common import _MAX_TAGS, checked_tags
from ec2_instances import visible_instances
from errors import ApiError
from ops import operation

# The ID prefixes the fake keeps resources under, with EC2's NotFound codes.
_KINDS = {'i': ('instances', 'InvalidInstanceID.NotFound', "The instance ID '{}' does not exist"),
          'sg': ('security_groups', 'InvalidGroup.NotFound',
                 "The security group '{}' does not exist"),
          'key': ('key_pairs', 'InvalidKeyPair.NotFound', "The key pair '{}' does not exist")}


def tagged_resource(call, ident):
    """The resource `ident` names, or the NotFound EC2 answers for it."""
    prefix = ident.split('-', 1)[0]
    if prefix not in _KINDS or '-' not in ident:
        raise ApiError('InvalidID', f'The ID \'{ident}\' is not valid')
    attribute, code, message = _KINDS[prefix]
    if prefix == 'i':
        items = visible_instances(call)
    elif prefix == 'key':
        items = {k.id: k for k in call.region.key_pairs.values()}
    else:
        items = getattr(call.region, attribute)
    found = items.get(ident)
    if found is None:
        raise ApiError(code, message.format(ident))
    return found


@operation('ec2', 'CreateTags')
def create_tags(call, params):
    added = checked_tags(params['Tags'])
    resources = [tagged_resource(call, ident) for ident in params['Resources']]
    for resource in resources:
        if len({**resource.tags, **added}) > _MAX_TAGS:
            raise ApiError('TagLimitExceeded',
                           f'The maximum number of tags ({_MAX_TAGS}) was exceeded')
    for resource in resources:
        resource.tags.update(added)
    return {}
