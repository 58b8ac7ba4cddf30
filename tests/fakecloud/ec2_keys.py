"""EC2 key pairs."""

import filters
import keymaterial
from ec2_common import tags_from_specs
from errors import ApiError
from ops import operation
from state import KeyPair, new_id, with_tags


@operation('ec2', 'CreateKeyPair')
def create_key_pair(call, params):
    region, name = call.region, params['KeyName']
    if not name or len(name) > 255 or not name.isascii():
        raise ApiError('InvalidParameterValue',
                       f"Value ({name}) for parameter keyName is invalid. "
                       'Key names must be 1-255 ASCII characters.')
    if params.get('KeyFormat', 'pem') != 'pem':
        raise ApiError('UnsupportedOperation', 'fakecloud makes only pem key material')
    tags = tags_from_specs(params.get('TagSpecifications'), {'key-pair'})
    if name in region.key_pairs:
        raise ApiError('InvalidKeyPair.Duplicate', f"The keypair '{name}' already exists.")
    key_type = params.get('KeyType', 'rsa')
    private, public, fingerprint = keymaterial.generate(key_type, name)
    pair = KeyPair(new_id('key'), name, key_type, fingerprint, public, call.now,
                   tags.get('key-pair', {}))
    region.key_pairs[name] = pair
    result = {'KeyFingerprint': fingerprint, 'KeyMaterial': private,
              'KeyName': name, 'KeyPairId': pair.id}
    return with_tags(result, pair.tags)


_KEY_FILTERS = {
    'key-name': lambda k: k.name,
    'key-pair-id': lambda k: k.id,
    'fingerprint': lambda k: k.fingerprint,
    'key-type': lambda k: k.key_type,
}


@operation('ec2', 'DescribeKeyPairs')
def describe_key_pairs(call, params):
    region = call.region
    pairs = list(region.key_pairs.values())
    by_id = {k.id: k for k in pairs}
    missing = [n for n in params.get('KeyNames', []) if n not in region.key_pairs] + \
        [i for i in params.get('KeyPairIds', []) if i not in by_id]
    if missing:
        raise ApiError('InvalidKeyPair.NotFound', f"The key pair '{missing[0]}' does not exist")
    if 'KeyNames' in params or 'KeyPairIds' in params:
        pairs = [k for k in pairs if k.name in params.get('KeyNames', [])
                 or k.id in params.get('KeyPairIds', [])]
    return {'KeyPairs': [_info(k, params.get('IncludePublicKey'))
                         for k in filters.apply(params.get('Filters'), pairs, _KEY_FILTERS)]}


def _info(pair, with_public_key):
    result = {'KeyPairId': pair.id, 'KeyFingerprint': pair.fingerprint,
              'KeyName': pair.name, 'KeyType': pair.key_type, 'CreateTime': pair.created}
    if with_public_key:
        result['PublicKey'] = pair.public_key
    return with_tags(result, pair.tags)


@operation('ec2', 'DeleteKeyPair')
def delete_key_pair(call, params):
    region = call.region
    if 'KeyPairId' in params:
        pair = next((k for k in region.key_pairs.values() if k.id == params['KeyPairId']),
                    None)
        if pair is None:
            raise ApiError('InvalidKeyPair.NotFound',
                           f"The key pair '{params['KeyPairId']}' does not exist")
        del region.key_pairs[pair.name]
    elif 'KeyName' in params:
        # EC2 answers success for a key name it does not know.
        region.key_pairs.pop(params['KeyName'], None)
    else:
        raise ApiError('MissingParameter',
                       'The request must contain the parameter KeyName or KeyPairId')
    return {'Return': True}
