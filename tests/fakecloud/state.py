"""The cloud's resources, per region, and the default world a region starts with."""

import dataclasses
import datetime
import ipaddress
import re
import secrets
from typing import Optional

UBUNTU_OWNER = '099720109477'
UBUNTU_RELEASES = {'22.04': 'jammy', '24.04': 'noble'}
ARCHITECTURES = {'amd64': 'x86_64', 'arm64': 'arm64'}


def new_id(prefix):
    return f'{prefix}-{secrets.token_hex(9)[:17]}'


def is_id(prefix, value):
    return bool(re.fullmatch(prefix + r'-([0-9a-f]{8}|[0-9a-f]{17})', value or ''))


def ubuntu_parameter(release, arch):
    return (f'/aws/service/canonical/ubuntu/server/{release}/stable/current/'
            f'{arch}/hvm/ebs-gp3/ami-id')


def tag_list(tags):
    return [{'Key': k, 'Value': v} for k, v in tags.items()]


def with_tags(result, tags):
    """The answer dict with a Tags member when there are tags; EC2 leaves it out otherwise."""
    if tags:
        result['Tags'] = tag_list(tags)
    return result


def iso(value):
    return value.isoformat() if value else None


@dataclasses.dataclass
class Vpc:
    id: str
    cidr: str
    is_default: bool
    tags: dict = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class Subnet:
    id: str
    vpc_id: str
    zone: str
    cidr: str
    map_public_ip: bool
    default_for_az: bool
    tags: dict = dataclasses.field(default_factory=dict)
    next_host: int = 10

    def allocate_address(self):
        network = ipaddress.ip_network(self.cidr)
        self.next_host += 1
        return str(network.network_address + self.next_host)


@dataclasses.dataclass
class Image:
    id: str
    name: str
    architecture: str
    root_device_name: Optional[str]
    owner: str = UBUNTU_OWNER
    tags: dict = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class Parameter:
    name: str
    value: str
    type: str
    modified: datetime.datetime
    version: int = 1
    data_type: str = 'text'


@dataclasses.dataclass
class Rule:
    id: str
    protocol: str
    from_port: Optional[int]
    to_port: Optional[int]
    cidr: Optional[str]  # None for a rule from a prefix list
    description: Optional[str]
    prefix_list_id: Optional[str] = None
    # What the rule counts against the group's rules quota.
    weight: int = 1
    ipv6: bool = False

    def __post_init__(self):
        self.ipv6 = self.ipv6 or ':' in (self.cidr or '')

    def same_permission(self, other):
        return (self.protocol, self.from_port, self.to_port, self.cidr, self.prefix_list_id) == \
            (other.protocol, other.from_port, other.to_port, other.cidr, other.prefix_list_id)


CLOUDFRONT_ORIGIN_FACING = 'com.amazonaws.global.cloudfront.origin-facing'


@dataclasses.dataclass
class PrefixList:
    """An AWS-managed prefix list; its MaxEntries is the weight of a rule naming it."""
    id: str
    name: str
    address_family: str
    max_entries: int


@dataclasses.dataclass
class SecurityGroup:
    id: str
    name: str
    description: str
    vpc_id: str
    owner: str
    ingress: list = dataclasses.field(default_factory=list)
    egress: list = dataclasses.field(default_factory=list)
    tags: dict = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class KeyPair:
    id: str
    name: str
    key_type: str
    fingerprint: str
    public_key: str
    created: datetime.datetime
    tags: dict = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class Volume:
    id: str
    instance_id: str
    device: str
    size: int
    volume_type: str
    iops: Optional[int]
    throughput: Optional[int]
    encrypted: bool
    delete_on_termination: bool
    tags: dict = dataclasses.field(default_factory=dict)


class Region:
    """Every resource of one region, keyed by ID (key pairs by name)."""

    def __init__(self, name, account_id, now):
        self.name = name
        self.account_id = account_id
        self.zones = [f'{name}{letter}' for letter in 'abc']
        self.vpcs, self.subnets, self.images, self.parameters = {}, {}, {}, {}
        self.security_groups, self.key_pairs = {}, {}
        self.instances, self.volumes = {}, {}
        self.prefix_lists = {}
        # RunInstances client token -> (the request's parameters, its instance IDs)
        self.client_tokens = {}
        self._seed(now)

    def _seed(self, now):
        vpc = Vpc(new_id('vpc'), '172.31.0.0/16', True)
        self.vpcs[vpc.id] = vpc
        # The first subnet does not map public addresses, so a client that
        # takes the first subnet without looking is caught.
        for i, zone in enumerate(self.zones):
            subnet = Subnet(new_id('subnet'), vpc.id, zone, f'172.31.{16 * i}.0/20',
                            map_public_ip=i > 0, default_for_az=True)
            self.subnets[subnet.id] = subnet
        self.add_default_group(vpc.id)
        # IDs differ from region to region, as AWS's do.
        for name, family, entries in ((CLOUDFRONT_ORIGIN_FACING, 'IPv4', 55),
                                      (f'com.amazonaws.{self.name}.s3', 'IPv4', 8)):
            prefix_list = PrefixList(f'pl-{secrets.token_hex(4)}', name, family, entries)
            self.prefix_lists[prefix_list.id] = prefix_list
        for release, codename in UBUNTU_RELEASES.items():
            for arch, machine in ARCHITECTURES.items():
                image = Image(new_id('ami'),
                              f'ubuntu/images/hvm-ssd-gp3/ubuntu-{codename}-{release}-'
                              f'{arch}-server-20250101', machine, '/dev/sda1')
                self.images[image.id] = image
                name = ubuntu_parameter(release, arch)
                self.parameters[name] = Parameter(name, image.id, 'String', now,
                                                  data_type='aws:ec2:image')

    def add_default_group(self, vpc_id):
        group = SecurityGroup(new_id('sg'), 'default',
                              'default VPC security group', vpc_id, self.account_id)
        group.egress.append(Rule(new_id('sgr'), '-1', None, None, '0.0.0.0/0', None))
        self.security_groups[group.id] = group
        return group

    def default_vpc(self):
        return next((v for v in self.vpcs.values() if v.is_default), None)

    def group_in_use(self, group_id):
        return any(group_id in i.group_ids and i.state != 'terminated'
                   for i in self.instances.values())
