"""EC2 reads of the network and images: zones, VPCs, subnets, images."""

import filters
from ec2_common import pick
from errors import ApiError
from ops import operation
from state import with_tags

_DIRECTIONS = {'north': 'n', 'south': 's', 'east': 'e', 'west': 'w', 'central': 'c',
               'northeast': 'ne', 'northwest': 'nw', 'southeast': 'se',
               'southwest': 'sw'}


def zone_id(region, index):
    """apne2-az1 for the first zone of ap-northeast-2, as EC2 names zone IDs."""
    parts = region.split('-')
    if len(parts) == 3 and parts[1] in _DIRECTIONS:
        return f'{parts[0]}{_DIRECTIONS[parts[1]]}{parts[2]}-az{index + 1}'
    return f'{region}-az{index + 1}'


_ZONE_FILTERS = {
    'zone-name': lambda z: z['ZoneName'],
    'zone-id': lambda z: z['ZoneId'],
    'state': lambda z: z['State'],
    'region-name': lambda z: z['RegionName'],
    'zone-type': lambda z: z['ZoneType'],
    'group-name': lambda z: z['GroupName'],
    'opt-in-status': lambda z: z['OptInStatus'],
}


@operation('ec2', 'DescribeAvailabilityZones')
def describe_availability_zones(call, params):
    region = call.region
    zones = [dict(ZoneName=name, ZoneId=zone_id(region.name, i), State='available',
                   OptInStatus='opt-in-not-required', Messages=[],
                   RegionName=region.name, GroupName=region.name,
                   NetworkBorderGroup=region.name, ZoneType='availability-zone')
             for i, name in enumerate(region.zones)]
    for name in params.get('ZoneNames', []):
        if name not in region.zones:
            raise ApiError('InvalidParameterValue', f"The zone '{name}' does not exist.")
    wanted = params.get('ZoneNames') or [z['ZoneName'] for z in zones]
    zones = [z for z in zones if z['ZoneName'] in wanted]
    return {'AvailabilityZones': filters.apply(params.get('Filters'), zones, _ZONE_FILTERS)}


_REGION_FILTERS = {
    'region-name': lambda r: r['RegionName'],
    'endpoint': lambda r: r['Endpoint'],
    'opt-in-status': lambda r: r['OptInStatus'],
}


def _opt_in_status(settings, name):
    if name in settings['opt_in_required_regions']:
        return 'not-opted-in'
    return 'opted-in' if name in settings['opted_in_regions'] else 'opt-in-not-required'


@operation('ec2', 'DescribeRegions')
def describe_regions(call, params):
    """The served regions; those needing an opt-in are "not-opted-in" and,
    as for an account that never enabled them, listed only when asked for;
    those enabled by an opt-in are "opted-in"."""
    regions = [dict(RegionName=name, Endpoint=f'ec2.{name}.amazonaws.com',
                    OptInStatus=_opt_in_status(call.settings, name))
               for name in call.settings['regions']]
    names = params.get('RegionNames')
    for name in names or []:
        if name not in call.settings['regions']:
            raise ApiError('InvalidParameterValue', f"Invalid region: {name}")
    if names:
        regions = [r for r in regions if r['RegionName'] in names]
    elif not params.get('AllRegions'):
        regions = [r for r in regions if r['OptInStatus'] != 'not-opted-in']
    return {'Regions': filters.apply(params.get('Filters'), regions, _REGION_FILTERS)}


_VPC_FILTERS = {
    'vpc-id': lambda v: v.id,
    'is-default': lambda v: v.is_default,
    'cidr': lambda v: v.cidr,
    'cidr-block-association.cidr-block': lambda v: v.cidr,
    'state': lambda v: 'available',
    'owner-id': lambda v: None,
}


@operation('ec2', 'DescribeVpcs')
def describe_vpcs(call, params):
    region = call.region
    vpcs = pick(region.vpcs, params['VpcIds'], 'vpc', 'InvalidVpcID', 'vpc ID') \
        if 'VpcIds' in params else list(region.vpcs.values())
    return {'Vpcs': [_vpc(v, region) for v in
                     filters.apply(params.get('Filters'), vpcs, _VPC_FILTERS)]}


def _vpc(vpc, region):
    result = {'CidrBlock': vpc.cidr, 'DhcpOptionsId': 'dopt-0fake', 'State': 'available',
              'VpcId': vpc.id, 'OwnerId': region.account_id, 'InstanceTenancy': 'default',
              'CidrBlockAssociationSet': [{'AssociationId': f'{vpc.id}-cidr-assoc',
                                           'CidrBlock': vpc.cidr,
                                           'CidrBlockState': {'State': 'associated'}}],
              'IsDefault': vpc.is_default}
    return with_tags(result, vpc.tags)


_SUBNET_FILTERS = {
    'subnet-id': lambda s: s.id,
    'vpc-id': lambda s: s.vpc_id,
    'availability-zone': lambda s: s.zone,
    'availability-zone-id': lambda s: None,
    'cidr-block': lambda s: s.cidr,
    'default-for-az': lambda s: s.default_for_az,
    'map-public-ip-on-launch': lambda s: s.map_public_ip,
    'state': lambda s: 'available',
}


@operation('ec2', 'DescribeSubnets')
def describe_subnets(call, params):
    region = call.region
    subnets = pick(region.subnets, params['SubnetIds'], 'subnet', 'InvalidSubnetID',
                   'subnet ID') \
        if 'SubnetIds' in params else list(region.subnets.values())
    return {'Subnets': [_subnet(s, region) for s in
                        filters.apply(params.get('Filters'), subnets, _SUBNET_FILTERS)]}


def _subnet(subnet, region):
    index = region.zones.index(subnet.zone) if subnet.zone in region.zones else 0
    result = {'AvailabilityZone': subnet.zone, 'AvailabilityZoneId': zone_id(region.name, index),
              'AvailableIpAddressCount': 4091, 'CidrBlock': subnet.cidr,
              'DefaultForAz': subnet.default_for_az, 'MapPublicIpOnLaunch': subnet.map_public_ip,
              'State': 'available', 'SubnetId': subnet.id, 'VpcId': subnet.vpc_id,
              'OwnerId': region.account_id, 'AssignIpv6AddressOnCreation': False,
              'Ipv6CidrBlockAssociationSet': [],
              'SubnetArn': f'arn:aws:ec2:{region.name}:{region.account_id}:subnet/{subnet.id}'}
    return with_tags(result, subnet.tags)


_IMAGE_FILTERS = {
    'image-id': lambda i: i.id,
    'name': lambda i: i.name,
    'architecture': lambda i: i.architecture,
    'owner-id': lambda i: i.owner,
    'state': lambda i: 'available',
    'root-device-name': lambda i: i.root_device_name,
}


@operation('ec2', 'DescribeImages')
def describe_images(call, params):
    region = call.region
    if 'ImageIds' in params:
        images = pick(region.images, params['ImageIds'], 'ami', 'InvalidAMIID', 'image id')
    else:
        images = list(region.images.values())
    owners = params.get('Owners')
    if owners:
        images = [i for i in images if i.owner in owners
                  or ('self' in owners and i.owner == region.account_id)]
    return {'Images': [image_api(i) for i in
                       filters.apply(params.get('Filters'), images, _IMAGE_FILTERS)]}


def image_api(image):
    result = {'Architecture': image.architecture, 'CreationDate': '2025-01-01T00:00:00.000Z',
              'ImageId': image.id, 'ImageLocation': f'{image.owner}/{image.name}',
              'ImageType': 'machine', 'Public': True, 'OwnerId': image.owner,
              'PlatformDetails': 'Linux/UNIX', 'UsageOperation': 'RunInstances',
              'State': 'available', 'EnaSupport': True, 'Hypervisor': 'xen',
              'Name': image.name, 'RootDeviceType': 'ebs', 'VirtualizationType': 'hvm',
              'SriovNetSupport': 'simple', 'BlockDeviceMappings': []}
    if image.root_device_name:
        result['RootDeviceName'] = image.root_device_name
        result['BlockDeviceMappings'] = [{
            'DeviceName': image.root_device_name,
            'Ebs': {'DeleteOnTermination': True, 'SnapshotId': 'snap-0fakecloud0000000',
                    'VolumeSize': 8, 'VolumeType': 'gp3', 'Encrypted': False}}]
    return with_tags(result, image.tags)
