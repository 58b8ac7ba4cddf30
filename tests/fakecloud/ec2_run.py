"""RunInstances: the checks EC2 makes on a launch request, then the new instance."""

import base64
import binascii
import json
import re

import instances
from ec2_common import check_id, pick, tags_from_specs
from ec2_instances import instance_api
from errors import ApiError
from ops import operation
from state import Volume, new_id

MAX_USER_DATA = 16384
MAX_INSTANCES = 20
_INSTANCE_TYPE = re.compile(r'[a-z][a-z0-9-]*\.[a-z0-9]+\Z')
# Graviton and other arm64 families; every other family is x86_64.
_ARM_FAMILIES = {'a1', 't4g', 'c6g', 'c6gd', 'c6gn', 'c7g', 'c7gd', 'c7gn', 'c8g',
                 'm6g', 'm6gd', 'm7g', 'm7gd', 'm8g', 'r6g', 'r6gd', 'r7g', 'r7gd',
                 'r8g', 'x2gd', 'im4gn', 'is4gen', 'i4g', 'g5g', 'hpc7g'}
_BURSTABLE_FAMILIES = {'t1', 't2', 't3', 't3a', 't4g'}
_RUN_TAG_TYPES = {'instance', 'volume', 'network-interface', 'spot-instances-request',
                  'elastic-gpu'}
_ROOT_SNAPSHOT_GIB = 8


def _fail(code, message):
    raise ApiError(code, message)


@operation('ec2', 'RunInstances')
def run_instances(call, params):
    region = call.region
    token = params.get('ClientToken')
    if token:
        repeated = _repeated_request(region, token, params)
        if repeated:
            return repeated
    count = _count(params)
    image = _image(region, params)
    instance_type = params.get('InstanceType', 'm1.small')
    architecture = _architecture(instance_type, image)
    subnet, group_ids, wants_public_ip = _network(region, params)
    if params.get('KeyName') is not None and params['KeyName'] not in region.key_pairs:
        _fail('InvalidKeyPair.NotFound', f"The key pair '{params['KeyName']}' does not exist")
    _check_user_data(params.get('UserData'))
    metadata = _metadata_options(params.get('MetadataOptions', {}))
    credits = _cpu_credits(params.get('CreditSpecification'), instance_type)
    shutdown = params.get('InstanceInitiatedShutdownBehavior', 'stop')
    if shutdown not in ('stop', 'terminate'):
        _fail('InvalidParameterValue', f"Value ({shutdown}) for parameter "
              'instanceInitiatedShutdownBehavior is invalid. Expected stop or terminate.')
    tags = tags_from_specs(params.get('TagSpecifications'), _RUN_TAG_TYPES)
    root_device = image.root_device_name or '/dev/sda1'
    volumes = _volume_specs(params.get('BlockDeviceMappings', []), root_device)
    if params.get('LaunchTemplate'):
        _fail('UnsupportedOperation', 'fakecloud does not implement launch templates')

    reservation_id = new_id('r')
    launched = []
    for _ in range(count):
        instance = instances.Instance(
            id=new_id('i'), reservation_id=reservation_id, owner=region.account_id,
            image_id=image.id, instance_type=instance_type, architecture=architecture,
            zone=subnet.zone, subnet_id=subnet.id, vpc_id=subnet.vpc_id,
            private_ip=subnet.allocate_address(), group_ids=group_ids,
            key_name=params.get('KeyName'), root_device_name=root_device,
            launch_time=call.now.replace(microsecond=0),
            planned_public_ip=call.world.public_ip(call.settings) if wants_public_ip else None,
            tags=dict(tags.get('instance', {})), metadata_options=metadata,
            cpu_credits=credits, shutdown_behavior=shutdown, user_data=params.get('UserData'),
            run_params=_recorded(params))
        for spec in volumes:
            volume = Volume(new_id('vol'), instance.id, tags=dict(tags.get('volume', {})),
                            **spec)
            region.volumes[volume.id] = volume
            instance.volume_ids.append(volume.id)
        instances.start(instance, call.now, call.settings['latencies'])
        region.instances[instance.id] = instance
        launched.append(instance)
    answer = [instance_api(i, region) for i in launched]
    if token:
        region.client_tokens[token] = (_recorded(params), [i.id for i in launched])
    for instance in launched:
        instances.advance(instance, call.now, region)
    return {'ReservationId': reservation_id, 'OwnerId': region.account_id, 'Groups': [],
            'Instances': answer}


def _repeated_request(region, token, params):
    """EC2's idempotency: a request repeating an earlier token gets the earlier
    request's instances (in their state now) instead of new ones, as long as
    every other parameter is the same."""
    if len(token) > 64 or not token.isascii():
        _fail('InvalidParameterValue', 'The client token must be at most 64 ASCII characters')
    if token not in region.client_tokens:
        return None
    earlier, instance_ids = region.client_tokens[token]
    if earlier != _recorded(params):
        _fail('IdempotentParameterMismatch',
              f"Arguments on this idempotent request are inconsistent with arguments used in "
              f"previous request(s) with client token '{token}'.")
    launched = [region.instances[i] for i in instance_ids]
    return {'ReservationId': launched[0].reservation_id, 'OwnerId': region.account_id,
            'Groups': [], 'Instances': [instance_api(i, region) for i in launched]}


def _count(params):
    low, high = params['MinCount'], params['MaxCount']
    if low < 1 or high < low:
        _fail('InvalidParameterValue',
              f'MinCount ({low}) must be at least 1 and no more than MaxCount ({high})')
    if low > MAX_INSTANCES:
        _fail('InstanceLimitExceeded',
              f'You have requested more instances ({low}) than your current instance '
              f'limit of {MAX_INSTANCES} allows for the specified instance type.')
    return min(high, MAX_INSTANCES)


def _image(region, params):
    if 'ImageId' not in params:
        _fail('MissingParameter', 'The request must contain the parameter ImageId')
    check_id('ami', params['ImageId'], 'InvalidAMIID')
    image = region.images.get(params['ImageId'])
    if image is None:
        _fail('InvalidAMIID.NotFound', f"The image id '[{params['ImageId']}]' does not exist")
    return image


def _architecture(instance_type, image):
    if not _INSTANCE_TYPE.match(instance_type):
        _fail('InvalidParameterValue', f"Invalid value '{instance_type}' for InstanceType.")
    family = instance_type.split('.')[0]
    architecture = 'arm64' if family in _ARM_FAMILIES else 'x86_64'
    if architecture != image.architecture:
        _fail('InvalidParameterValue',
              f"The architecture '{architecture}' of the specified instance type does not "
              f"match the architecture '{image.architecture}' of the specified AMI. Specify "
              'an instance type and an AMI that have matching architectures, and try again.')
    return architecture


def _network(region, params):
    """(subnet, security group IDs, whether a public address is wanted)."""
    interfaces = params.get('NetworkInterfaces')
    if not interfaces:
        subnet = _subnet(region, params.get('SubnetId'))
        if params.get('SecurityGroups'):
            if params.get('SubnetId') and not region.vpcs[subnet.vpc_id].is_default:
                _fail('InvalidParameterCombination',
                      'The parameter groupName cannot be used with the parameter subnet')
            groups = [_group_by_name(region, subnet, n) for n in params['SecurityGroups']]
        else:
            groups = params.get('SecurityGroupIds') or [_default_group(region, subnet)]
        return subnet, _groups_in_vpc(region, groups, subnet), subnet.map_public_ip
    if 'SubnetId' in params:
        _fail('InvalidParameterCombination', 'Network interfaces and an instance-level '
              'subnet ID may not be specified on the same request')
    if 'SecurityGroupIds' in params or 'SecurityGroups' in params:
        _fail('InvalidParameterCombination', 'Network interfaces and an instance-level '
              'security groups may not be specified on the same request')
    if len(interfaces) != 1:
        _fail('UnsupportedOperation', 'fakecloud supports one network interface per launch')
    spec = interfaces[0]
    if spec.get('DeviceIndex') is None:
        _fail('InvalidParameterValue', 'Each network interface requires a device index.')
    if spec.get('NetworkInterfaceId'):
        _fail('UnsupportedOperation', 'fakecloud does not attach existing network interfaces')
    if spec['DeviceIndex'] != 0:
        if 'AssociatePublicIpAddress' in spec:
            _fail('InvalidParameterCombination', 'The associatePublicIPAddress parameter '
                  'can only be specified for the network interface with DeviceIndex 0.')
        _fail('InvalidParameterValue', 'The primary network interface must use DeviceIndex 0.')
    subnet = _subnet(region, spec.get('SubnetId'))
    groups = spec.get('Groups') or [_default_group(region, subnet)]
    public = spec.get('AssociatePublicIpAddress', subnet.map_public_ip)
    return subnet, _groups_in_vpc(region, groups, subnet), public


def _subnet(region, subnet_id):
    if subnet_id is not None:
        return pick(region.subnets, [subnet_id], 'subnet', 'InvalidSubnetID', 'subnet ID')[0]
    vpc = region.default_vpc()
    subnet = vpc and next((s for s in region.subnets.values()
                           if s.vpc_id == vpc.id and s.default_for_az), None)
    if subnet is None:
        _fail('VPCIdNotSpecified', 'No default VPC for this user')
    return subnet


def _default_group(region, subnet):
    return next(g.id for g in region.security_groups.values()
                if g.vpc_id == subnet.vpc_id and g.name == 'default')


def _group_by_name(region, subnet, name):
    for group in region.security_groups.values():
        if group.vpc_id == subnet.vpc_id and group.name == name:
            return group.id
    _fail('InvalidGroup.NotFound', f"The security group '{name}' does not exist")


def _groups_in_vpc(region, group_ids, subnet):
    groups = pick(region.security_groups, group_ids, 'sg', 'InvalidGroup', 'security group',
                  'InvalidGroupId')
    for group in groups:
        if group.vpc_id != subnet.vpc_id:
            _fail('InvalidParameter', f'Security group {group.id} and subnet {subnet.id} '
                  'belong to different networks.')
    return [g.id for g in groups]


def _check_user_data(text):
    if text is None:
        return
    try:
        raw = base64.b64decode(text, validate=True)
    except (binascii.Error, ValueError):
        _fail('InvalidParameterValue', 'Invalid BASE64 encoding of user data.')
    if len(raw) > MAX_USER_DATA:
        _fail('InvalidParameterValue', f'User data is limited to {MAX_USER_DATA} bytes')


def _metadata_options(options):
    hops = options.get('HttpPutResponseHopLimit', 1)
    if not 1 <= hops <= 64:
        _fail('InvalidParameterValue',
              f'The HttpPutResponseHopLimit value {hops} is not valid. Specify a value '
              'between 1 and 64.')
    tags = options.get('InstanceMetadataTags', 'disabled')
    if tags not in ('enabled', 'disabled'):
        _fail('InvalidParameterValue',
              f"Value ({tags}) for parameter InstanceMetadataTags is invalid. "
              'Expected enabled or disabled.')
    return {'HttpTokens': options.get('HttpTokens', 'optional'),
            'HttpPutResponseHopLimit': hops,
            'HttpEndpoint': options.get('HttpEndpoint', 'enabled'),
            'HttpProtocolIpv6': options.get('HttpProtocolIpv6', 'disabled'),
            'InstanceMetadataTags': tags}


def _cpu_credits(spec, instance_type):
    if spec is None:
        return None
    credits = spec['CpuCredits'].lower()
    if credits not in ('standard', 'unlimited'):
        _fail('InvalidParameterValue', f"Value ({spec['CpuCredits']}) for parameter "
              'cpuCredits is invalid. Expected standard or unlimited.')
    if instance_type.split('.')[0] not in _BURSTABLE_FAMILIES:
        _fail('InvalidParameterCombination',
              f'The instance type {instance_type} does not support the CPU credits option.')
    return credits


def _volume_specs(mappings, root_device):
    specs, root_given = [], False
    for mapping in mappings:
        device = mapping.get('DeviceName')
        if not device:
            _fail('InvalidBlockDeviceMapping', 'A block device mapping needs a device name.')
        if 'Ebs' not in mapping:
            continue
        is_root = device == root_device
        root_given = root_given or is_root
        specs.append(_ebs(device, mapping['Ebs'], is_root))
    if not root_given:
        specs.insert(0, _ebs(root_device, {}, True))
    return specs


def _ebs(device, ebs, is_root):
    kind = ebs.get('VolumeType', 'gp3' if is_root else 'gp2')
    size = ebs.get('VolumeSize', _ROOT_SNAPSHOT_GIB if is_root else None)
    if size is None:
        _fail('InvalidBlockDeviceMapping', f'The volume for {device} needs a size.')
    if is_root and size < _ROOT_SNAPSHOT_GIB:
        _fail('InvalidBlockDeviceMapping',
              f"Volume of size {size}GB is smaller than snapshot 'snap-0fakecloud0000000', "
              f'expect size >= {_ROOT_SNAPSHOT_GIB}GB')
    if not 1 <= size <= 16384:
        _fail('InvalidParameterValue', f'Volume size {size} is outside 1-16384 GiB')
    iops, throughput = ebs.get('Iops'), ebs.get('Throughput')
    if throughput is not None and kind != 'gp3':
        _fail('InvalidParameterCombination',
              f'The parameter throughput is not supported for {kind} volumes.')
    if kind == 'gp3':
        iops = 3000 if iops is None else iops
        throughput = 125 if throughput is None else throughput
        if not 3000 <= iops <= 16000 or iops > 500 * size:
            _fail('InvalidParameterValue', f'Iops {iops} is not valid for a {size} GiB gp3 '
                  'volume (3000-16000, at most 500 per GiB).')
        if not 125 <= throughput <= 1000 or throughput > iops / 4:
            _fail('InvalidParameterValue', f'Throughput {throughput} MiB/s is not valid '
                  f'for a gp3 volume with {iops} iops (125-1000, at most iops/4).')
    elif kind in ('io1', 'io2'):
        if iops is None:
            _fail('InvalidParameterCombination', f'The iops parameter is required for {kind}.')
    elif iops is not None:
        _fail('InvalidParameterCombination',
              f'The parameter iops is not supported for {kind} volumes.')
    if ebs.get('KmsKeyId') and not ebs.get('Encrypted'):
        _fail('InvalidParameterDependency',
              'The parameter KmsKeyId requires the parameter Encrypted to be set.')
    return {'device': device, 'size': size, 'volume_type': kind, 'iops': iops,
            'throughput': throughput, 'encrypted': bool(ebs.get('Encrypted')),
            'delete_on_termination': ebs.get('DeleteOnTermination', True)}


def _recorded(params):
    """The request's parameters as JSON, for tests to read back."""
    return json.loads(json.dumps(params, default=str))
