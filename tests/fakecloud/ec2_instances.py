"""EC2 instance reads and termination, and the instance as EC2 reports it."""

import base64

import filters
import instances
from ec2_common import pick
from errors import ApiError
from instances import STATE_CODES
from ops import operation
from state import with_tags

_INSTANCE_FILTERS = {
    'instance-id': lambda i: i.id,
    'instance-state-name': lambda i: i.state,
    'instance-state-code': lambda i: STATE_CODES[i.state],
    'instance-type': lambda i: i.instance_type,
    'image-id': lambda i: i.image_id,
    'key-name': lambda i: i.key_name,
    'vpc-id': lambda i: i.vpc_id,
    'subnet-id': lambda i: i.subnet_id,
    'availability-zone': lambda i: i.zone,
    'ip-address': lambda i: i.public_ip,
    'private-ip-address': lambda i: i.private_ip,
    'instance.group-id': lambda i: i.group_ids,
    'architecture': lambda i: i.architecture,
    'reservation-id': lambda i: i.reservation_id,
}


def visible_instances(call):
    region = call.region
    for instance in region.instances.values():
        instances.advance(instance, call.now, region)
    return {i.id: i for i in region.instances.values()
            if instances.visible(i, call.now, call.settings)}


@operation('ec2', 'DescribeInstances')
def describe_instances(call, params):
    known = visible_instances(call)
    if 'InstanceIds' in params:
        if 'MaxResults' in params:
            raise ApiError('InvalidParameterCombination',
                           'The parameter instancesSet cannot be used with the parameter '
                           'maxResults')
        chosen = pick(known, params['InstanceIds'], 'i', 'InvalidInstanceID', 'instance ID')
    else:
        chosen = list(known.values())
    chosen = filters.apply(params.get('Filters'), chosen, _INSTANCE_FILTERS)
    start, end = _page(params, len(chosen))
    result = {'Reservations': reservations(call.region, chosen[start:end])}
    if end < len(chosen):
        result['NextToken'] = base64.b64encode(str(end).encode()).decode()
    return result


def _page(params, total):
    start = 0
    if 'NextToken' in params:
        try:
            start = int(base64.b64decode(params['NextToken'], validate=True))
        except ValueError:
            raise ApiError('InvalidPaginationToken',
                           f"Invalid pagination token '{params['NextToken']}'") from None
    limit = params.get('MaxResults')
    if limit is None:
        return start, total
    if not 5 <= limit <= 1000:
        raise ApiError('InvalidParameterValue',
                       f'Value ( {limit} ) for parameter maxResults is invalid. '
                       'Expecting a value greater than 5.')
    return start, min(total, start + limit)


def reservations(region, chosen):
    grouped = {}
    for instance in chosen:
        grouped.setdefault(instance.reservation_id, []).append(instance)
    return [{'ReservationId': rid, 'OwnerId': members[0].owner, 'Groups': [],
             'Instances': [instance_api(i, region) for i in members]}
            for rid, members in grouped.items()]


def instance_api(instance, region):
    result = {
        'AmiLaunchIndex': 0, 'ImageId': instance.image_id, 'InstanceId': instance.id,
        'InstanceType': instance.instance_type, 'LaunchTime': instance.launch_time,
        'Monitoring': {'State': 'disabled'},
        'Placement': {'AvailabilityZone': instance.zone, 'GroupName': '',
                      'Tenancy': 'default'},
        'PrivateDnsName': '', 'ProductCodes': [], 'PublicDnsName': '',
        'State': {'Code': STATE_CODES[instance.state], 'Name': instance.state},
        'StateTransitionReason': instance.reason, 'Architecture': instance.architecture,
        'BlockDeviceMappings': [], 'ClientToken': instance.run_params.get('ClientToken', ''),
        'EbsOptimized': False,
        'EnaSupport': True, 'Hypervisor': 'xen', 'NetworkInterfaces': [],
        'RootDeviceName': instance.root_device_name, 'RootDeviceType': 'ebs',
        'SecurityGroups': [], 'VirtualizationType': 'hvm',
        'CpuOptions': {'CoreCount': 1, 'ThreadsPerCore': 2},
        'MetadataOptions': {'State': 'applied', **instance.metadata_options},
    }
    if instance.key_name:
        result['KeyName'] = instance.key_name
    with_tags(result, instance.tags)
    if instance.state_reason:
        result['StateReason'] = instance.state_reason
    if instance.state != 'terminated':
        # A terminated instance no longer reports its network or volumes.
        result.update(_attachments(instance, region))
    return result


def _attachments(instance, region):
    groups = [{'GroupName': region.security_groups[g].name if g in region.security_groups
               else '', 'GroupId': g} for g in instance.group_ids]
    private_dns = f'ip-{instance.private_ip.replace(".", "-")}.{region.name}.compute.internal'
    interface = {'Description': '', 'Groups': groups, 'MacAddress': '02:00:00:00:00:01',
                 'NetworkInterfaceId': 'eni-' + instance.id[2:], 'OwnerId': instance.owner,
                 'PrivateDnsName': private_dns, 'PrivateIpAddress': instance.private_ip,
                 'SourceDestCheck': True, 'Status': 'in-use', 'SubnetId': instance.subnet_id,
                 'VpcId': instance.vpc_id, 'InterfaceType': 'interface'}
    attached = {'SubnetId': instance.subnet_id, 'VpcId': instance.vpc_id,
                'PrivateIpAddress': instance.private_ip, 'PrivateDnsName': private_dns,
                'SecurityGroups': groups, 'SourceDestCheck': True,
                'NetworkInterfaces': [interface],
                'BlockDeviceMappings': [
                    {'DeviceName': region.volumes[v].device,
                     'Ebs': {'AttachTime': instance.launch_time,
                             'DeleteOnTermination': region.volumes[v].delete_on_termination,
                             'Status': 'attached', 'VolumeId': v}}
                    for v in instance.volume_ids if v in region.volumes]}
    if instance.public_ip:
        attached['PublicIpAddress'] = instance.public_ip
        attached['PublicDnsName'] = (f'ec2-{instance.public_ip.replace(".", "-")}.'
                                     f'{region.name}.compute.amazonaws.com')
        interface['Association'] = {'IpOwnerId': 'amazon', 'PublicIp': instance.public_ip}
    return attached


@operation('ec2', 'TerminateInstances')
def terminate_instances(call, params):
    chosen = pick(visible_instances(call), params['InstanceIds'], 'i', 'InvalidInstanceID',
                  'instance ID')
    changes = []
    for instance in chosen:
        before = instance.state
        instances.terminate(instance, call.now, call.settings['latencies'])
        current = instance.state
        instances.advance(instance, call.now, call.region)
        changes.append({'InstanceId': instance.id,
                        'CurrentState': {'Code': STATE_CODES[current], 'Name': current},
                        'PreviousState': {'Code': STATE_CODES[before], 'Name': before}})
    return {'TerminatingInstances': changes}
