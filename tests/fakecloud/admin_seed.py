"""Admin changes to the world: seed resources, update fields, delete resources."""

import dataclasses
import datetime

import instances
import keymaterial
from state import Image, KeyPair, Parameter, Rule, SecurityGroup, Subnet, Volume, Vpc, new_id

COLLECTIONS = {'vpc': 'vpcs', 'subnet': 'subnets', 'image': 'images',
               'ssm_parameter': 'parameters', 'security_group': 'security_groups',
               'key_pair': 'key_pairs', 'instance': 'instances', 'volume': 'volumes',
               'prefix_list': 'prefix_lists'}


def _fields(spec, defaults, required=()):
    unknown = set(spec) - set(defaults) - set(required)
    if unknown:
        raise ValueError(f'unknown fields {sorted(unknown)}')
    missing = set(required) - set(spec)
    if missing:
        raise ValueError(f'missing fields {sorted(missing)}')
    return {**defaults, **spec}


def _seed_vpc(region, spec, now):
    f = _fields(spec, {'cidr': '10.0.0.0/16', 'is_default': False, 'tags': {}})
    if f['is_default']:
        for vpc in region.vpcs.values():
            vpc.is_default = False
    vpc = Vpc(new_id('vpc'), f['cidr'], f['is_default'], f['tags'])
    region.vpcs[vpc.id] = vpc
    region.add_default_group(vpc.id)
    return vpc


def _seed_subnet(region, spec, now):
    f = _fields(spec, {'zone': region.zones[0], 'cidr': '10.0.0.0/24',
                       'map_public_ip': False, 'default_for_az': False, 'tags': {}},
                required=('vpc_id',))
    if f['vpc_id'] not in region.vpcs:
        raise ValueError(f"no VPC {f['vpc_id']}")
    subnet = Subnet(new_id('subnet'), f['vpc_id'], f['zone'], f['cidr'], f['map_public_ip'],
                    f['default_for_az'], f['tags'])
    region.subnets[subnet.id] = subnet
    return subnet


def _seed_image(region, spec, now):
    f = _fields(spec, {'id': None, 'name': 'fakecloud-image', 'architecture': 'x86_64',
                       'root_device_name': '/dev/sda1', 'owner': region.account_id,
                       'tags': {}})
    image = Image(f['id'] or new_id('ami'), f['name'], f['architecture'],
                  f['root_device_name'], f['owner'], f['tags'])
    region.images[image.id] = image
    return image


def _seed_parameter(region, spec, now):
    f = _fields(spec, {'type': 'String', 'data_type': 'text'}, required=('name', 'value'))
    parameter = Parameter(f['name'], f['value'], f['type'], now, data_type=f['data_type'])
    region.parameters[parameter.name] = parameter
    return parameter


def _seed_group(region, spec, now):
    default_vpc = region.default_vpc()
    f = _fields(spec, {'description': 'seeded group', 'vpc_id': default_vpc and default_vpc.id,
                       'tags': {}, 'rules': []}, required=('name',))
    group = SecurityGroup(new_id('sg'), f['name'], f['description'], f['vpc_id'],
                          region.account_id, tags=f['tags'])
    group.egress.append(Rule(new_id('sgr'), '-1', None, None, '0.0.0.0/0', None))
    for rule in f['rules']:
        r = _fields(rule, {'from_port': None, 'to_port': None, 'description': None},
                    required=('protocol', 'cidr'))
        group.ingress.append(Rule(new_id('sgr'), r['protocol'], r['from_port'], r['to_port'],
                                  r['cidr'], r['description']))
    region.security_groups[group.id] = group
    return group


def _seed_key_pair(region, spec, now):
    f = _fields(spec, {'key_type': 'ed25519', 'tags': {}}, required=('name',))
    _, public, fingerprint = keymaterial.generate(f['key_type'], f['name'])
    pair = KeyPair(new_id('key'), f['name'], f['key_type'], fingerprint, public, now, f['tags'])
    region.key_pairs[pair.name] = pair
    return pair


def _seed_instance(region, spec, now):
    vpc = region.default_vpc()
    subnet = next((s for s in region.subnets.values() if vpc and s.vpc_id == vpc.id), None)
    image = next(iter(region.images.values()), None)
    f = _fields(spec, {'state': 'running', 'instance_type': 't3.micro',
                       'image_id': image and image.id, 'subnet_id': subnet and subnet.id,
                       'group_ids': None, 'public_ip': None, 'key_name': None, 'tags': {},
                       'launch_time': None, 'volume_size': None})
    subnet = region.subnets[f['subnet_id']]
    groups = f['group_ids'] or [g.id for g in region.security_groups.values()
                                if g.vpc_id == subnet.vpc_id and g.name == 'default']
    launched = (datetime.datetime.fromisoformat(f['launch_time']) if f['launch_time']
                else now.replace(microsecond=0))
    instance = instances.Instance(
        id=new_id('i'), reservation_id=new_id('r'), owner=region.account_id,
        image_id=f['image_id'], instance_type=f['instance_type'],
        architecture=region.images[f['image_id']].architecture, zone=subnet.zone,
        subnet_id=subnet.id, vpc_id=subnet.vpc_id, private_ip=subnet.allocate_address(),
        group_ids=groups, key_name=f['key_name'], root_device_name='/dev/sda1',
        launch_time=launched, planned_public_ip=f['public_ip'], tags=f['tags'])
    if f['volume_size']:
        # A root volume as RunInstances makes it, tagged like the instance.
        volume = Volume(new_id('vol'), instance.id, '/dev/sda1', f['volume_size'], 'gp3', 3000,
                        125, False, True, tags=dict(f['tags']))
        region.volumes[volume.id] = volume
        instance.volume_ids.append(volume.id)
    # A seeded instance that runs has run since its launch.
    instances.enter(instance, f['state'], launched if f['state'] == 'running' else now, region)
    region.instances[instance.id] = instance
    return instance


SEEDERS = {'vpc': _seed_vpc, 'subnet': _seed_subnet, 'image': _seed_image,
           'ssm_parameter': _seed_parameter, 'security_group': _seed_group,
           'key_pair': _seed_key_pair, 'instance': _seed_instance}


def seed(region, kind, spec, now):
    if kind not in SEEDERS:
        raise ValueError(f'kind must be one of {sorted(SEEDERS)}')
    return SEEDERS[kind](region, spec, now)


def find(region, kind, ident):
    if kind not in COLLECTIONS:
        raise ValueError(f'kind must be one of {sorted(COLLECTIONS)}')
    items = getattr(region, COLLECTIONS[kind])
    if ident in items:
        return items, ident
    for key, item in items.items():  # key pairs are keyed by name, also found by ID
        if getattr(item, 'id', None) == ident:
            return items, key
    raise ValueError(f'no {kind} {ident!r} in {region.name}')


def update(region, kind, ident, changes, now):
    items, key = find(region, kind, ident)
    item = items[key]
    names = {f.name for f in dataclasses.fields(item)} - {'id'}
    unknown = set(changes) - names
    if unknown:
        raise ValueError(f'{kind} has no fields {sorted(unknown)}')
    for name, value in changes.items():
        if kind == 'instance' and name == 'state':
            if value not in instances.STATE_CODES:
                raise ValueError(f'unknown instance state {value!r}')
            item.schedule = []
            instances.enter(item, value, now, region)
        else:
            setattr(item, name, value)
    return item


def delete(region, kind, ident):
    items, key = find(region, kind, ident)
    del items[key]
