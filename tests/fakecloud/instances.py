"""Instances and their life: pending -> running -> shutting-down -> terminated,
and running -> stopping -> stopped -> pending -> running when stopped and started.

Transitions are due at times fixed when a step begins (from the configured
latencies), and are applied whenever the instance is looked at.
"""

import dataclasses
import datetime
from typing import Optional

STATE_CODES = {'pending': 0, 'running': 16, 'shutting-down': 32, 'terminated': 48,
               'stopping': 64, 'stopped': 80}


@dataclasses.dataclass
class Instance:
    id: str
    reservation_id: str
    owner: str
    image_id: str
    instance_type: str
    architecture: str
    zone: str
    subnet_id: str
    vpc_id: str
    private_ip: str
    group_ids: list
    key_name: Optional[str]
    root_device_name: str
    launch_time: datetime.datetime
    planned_public_ip: Optional[str]
    tags: dict = dataclasses.field(default_factory=dict)
    volume_ids: list = dataclasses.field(default_factory=list)
    metadata_options: dict = dataclasses.field(default_factory=dict)
    cpu_credits: Optional[str] = None
    # What a shutdown from inside the instance does: 'stop' or 'terminate'.
    shutdown_behavior: str = 'stop'
    user_data: Optional[str] = None
    run_params: dict = dataclasses.field(default_factory=dict)
    console_output: str = ''
    console_posted: str = ''
    # CloudWatch's AWS/EC2 NetworkOut samples: [{"time": ISO 8601, "bytes": n}].
    network_out: list = dataclasses.field(default_factory=list)
    # The spans it ran: [{"start": ISO 8601, "end": ISO 8601 or null while it
    # runs}], kept after it stops or ends, as CloudWatch keeps its metrics.
    runs: list = dataclasses.field(default_factory=list)
    state: str = 'pending'
    public_ip: Optional[str] = None
    reason: str = ''
    state_reason: Optional[dict] = None
    terminated_at: Optional[datetime.datetime] = None
    ran: bool = False  # has been running at least once
    # (due time, state) steps still ahead.
    schedule: list = dataclasses.field(default_factory=list)


def seconds(value):
    return datetime.timedelta(seconds=value)


def start(instance, now, latencies):
    instance.schedule = [(now + seconds(latencies['pending']), 'running')]


def stop(instance, now, latencies):
    instance.reason = f'User initiated ({now.strftime("%Y-%m-%d %H:%M:%S GMT")})'
    instance.state_reason = {'Code': 'Client.UserInitiatedShutdown',
                             'Message': 'Client.UserInitiatedShutdown: User initiated shutdown'}
    enter(instance, 'stopping', now, None)
    instance.schedule = [(now + seconds(latencies['stopping']), 'stopped')]


def start_again(instance, now, latencies, next_public_ip):
    """A stopped instance starts; EC2 gives it a new public address (when it has one)."""
    instance.reason = ''
    instance.state_reason = None
    if instance.planned_public_ip is not None:
        instance.planned_public_ip = next_public_ip()
    instance.launch_time = now.replace(microsecond=0)
    enter(instance, 'pending', now, None)
    start(instance, now, latencies)


def terminate(instance, now, latencies):
    if instance.state in ('shutting-down', 'terminated'):
        return
    instance.reason = f'User initiated ({now.strftime("%Y-%m-%d %H:%M:%S GMT")})'
    instance.state_reason = {'Code': 'Client.UserInitiatedShutdown',
                             'Message': 'Client.UserInitiatedShutdown: User initiated shutdown'}
    enter(instance, 'shutting-down', now, None)
    instance.schedule = [(now + seconds(latencies['shutting_down']), 'terminated')]


def shut_down_from_inside(instance, now, latencies):
    """The operating system powered off: EC2 stops or terminates the
    instance, as its launch asked."""
    if instance.state not in ('pending', 'running'):
        return
    instance.reason = f'Instance initiated shutdown ({now.strftime("%Y-%m-%d %H:%M:%S GMT")})'
    instance.state_reason = {'Code': 'Client.InstanceInitiatedShutdown',
                             'Message': 'Client.InstanceInitiatedShutdown: Instance initiated '
                                        'shutdown'}
    if instance.shutdown_behavior == 'terminate':
        enter(instance, 'shutting-down', now, None)
        instance.schedule = [(now + seconds(latencies['shutting_down']), 'terminated')]
    else:
        enter(instance, 'stopping', now, None)
        instance.schedule = [(now + seconds(latencies['stopping']), 'stopped')]


def advance(instance, now, region):
    while instance.schedule and instance.schedule[0][0] <= now:
        due, state = instance.schedule.pop(0)
        enter(instance, state, due, region)


def enter(instance, state, when, region):
    """Move to a state with its side effects: address, volumes, runs."""
    instance.state = state
    if state == 'running':
        instance.public_ip = instance.planned_public_ip
        instance.ran = True
        if not instance.runs or instance.runs[-1]['end'] is not None:
            instance.runs.append({'start': when.isoformat(), 'end': None})
    elif state in ('shutting-down', 'stopping', 'stopped', 'terminated'):
        instance.public_ip = None
        if instance.runs and instance.runs[-1]['end'] is None:
            instance.runs[-1]['end'] = when.isoformat()
    if state == 'terminated':
        instance.terminated_at = when
        if region is not None:
            _release_volumes(instance, region)


def _release_volumes(instance, region):
    for volume_id in instance.volume_ids:
        volume = region.volumes.get(volume_id)
        if volume is None:
            continue
        if volume.delete_on_termination:
            del region.volumes[volume_id]
        else:
            volume.instance_id = None
    instance.volume_ids = []


def visible(instance, now, settings):
    if instance.state != 'terminated':
        return True
    return now - instance.terminated_at <= seconds(settings['terminated_visible_seconds'])
