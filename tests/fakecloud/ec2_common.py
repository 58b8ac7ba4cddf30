"""Checks and answers shared by the EC2 operations."""

import re

from errors import ApiError
from state import is_id

# What EC2 allows in VPC security group names and descriptions.
_GROUP_TEXT = re.compile(r"[a-zA-Z0-9. _\-:/()#,@\[\]+=&;{}!$*]*\Z")
_MAX_TAGS = 50


def check_group_text(value, what):
    if len(value) > 255 or not _GROUP_TEXT.match(value):
        raise ApiError('InvalidParameterValue',
                       f'Value ({value}) for parameter {what} is invalid. '
                       'Character sets beyond ASCII are not supported.')


def check_id(prefix, value, code_prefix):
    if not is_id(prefix, value):
        raise ApiError(f'{code_prefix}.Malformed', f'Invalid id: "{value}"')


def tags_from_specs(specs, allowed_types):
    """Tags per resource type from TagSpecifications, checked as EC2 checks them."""
    result = {}
    for spec in specs or []:
        kind = spec.get('ResourceType')
        if kind not in allowed_types:
            raise ApiError('InvalidParameterValue',
                           f"'{kind}' is not a valid taggable resource type for this operation.")
        if kind in result:
            raise ApiError('InvalidParameterValue',
                           f"The same resource type ({kind}) may not be specified "
                           'more than once in tag specifications')
        result[kind] = checked_tags(spec.get('Tags') or [])
    return result


def checked_tags(tags):
    out = {}
    for tag in tags:
        key, value = tag.get('Key'), tag.get('Value', '')
        if not key:
            raise ApiError('InvalidParameterValue', 'Tag key must not be empty')
        if key.lower().startswith('aws:'):
            raise ApiError('InvalidParameterValue',
                           "Tag keys starting with 'aws:' are reserved for internal use")
        if len(key) > 128 or len(value) > 256:
            raise ApiError('InvalidParameterValue',
                           f"Tag '{key}' exceeds the key or value length limit")
        if key in out:
            raise ApiError('InvalidParameterValue', f"Duplicate tag key '{key}' specified.")
        out[key] = value
    if len(out) > _MAX_TAGS:
        raise ApiError('TagLimitExceeded',
                       f'The maximum number of tags ({_MAX_TAGS}) was exceeded')
    return out


def not_found(code, kind, missing):
    """The NotFound error EC2 gives for a Describe of unknown IDs."""
    if len(missing) == 1:
        return ApiError(code, f"The {kind} '{missing[0]}' does not exist")
    plural = {'instance ID': 'instance IDs'}.get(kind, kind)
    return ApiError(code, f"The {plural} '{', '.join(missing)}' do not exist")


def pick(items_by_id, ids, prefix, code_prefix, kind, malformed_prefix=None):
    """The items named by ids, in the order asked; unknown IDs raise NotFound."""
    for value in ids:
        check_id(prefix, value, malformed_prefix or code_prefix)
    missing = [i for i in ids if i not in items_by_id]
    if missing:
        raise not_found(f'{code_prefix}.NotFound', kind, missing)
    return [items_by_id[i] for i in dict.fromkeys(ids)]
