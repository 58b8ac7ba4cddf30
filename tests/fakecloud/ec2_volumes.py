"""EC2 DescribeVolumes: the volumes instances were launched with, as EC2 lists them."""

import filters
from ec2_common import pick
from ops import operation
from state import with_tags

_VOLUME_FILTERS = {
    'volume-id': lambda v: v.id,
    'volume-type': lambda v: v.volume_type,
    'size': lambda v: v.size,
    'attachment.instance-id': lambda v: v.instance_id,
    'attachment.device': lambda v: v.device,
}


def _volume(region, volume):
    instance = region.instances.get(volume.instance_id)
    attached = instance is not None and instance.state != 'terminated'
    result = {'VolumeId': volume.id, 'Size': volume.size, 'VolumeType': volume.volume_type,
              'Encrypted': volume.encrypted, 'State': 'in-use' if attached else 'available',
              'AvailabilityZone': instance.zone if instance else region.zones[0],
              'Attachments': [{'VolumeId': volume.id, 'InstanceId': volume.instance_id,
                               'Device': volume.device, 'State': 'attached',
                               'DeleteOnTermination': volume.delete_on_termination}]
              if attached else []}
    if volume.iops is not None:
        result['Iops'] = volume.iops
    if volume.throughput is not None:
        result['Throughput'] = volume.throughput
    return with_tags(result, volume.tags)


@operation('ec2', 'DescribeVolumes')
def describe_volumes(call, params):
    known = call.region.volumes
    chosen = (pick(known, params['VolumeIds'], 'vol', 'InvalidVolume', 'volume')
              if 'VolumeIds' in params else list(known.values()))
    chosen = filters.apply(params.get('Filters'), chosen, _VOLUME_FILTERS)
    return {'Volumes': [_volume(call.region, v) for v in chosen]}
