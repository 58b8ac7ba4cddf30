"""EC2 security groups and their inbound rules, from addresses or from
AWS-managed prefix lists, within the group's rules quota."""

import ipaddress

import filters
from ec2_common import check_group_text, check_id, not_found, pick, tags_from_specs
from errors import ApiError
from ops import operation
from state import Rule, SecurityGroup, new_id, with_tags

# Inbound rules per security group, each address family on its own, as
# EC2's default quota has it; a rule naming a prefix list weighs its MaxEntries.
RULES_QUOTA = 60

_PROTOCOL_NAMES = {'tcp': 'tcp', 'udp': 'udp', 'icmp': 'icmp', 'icmpv6': 'icmpv6',
                   '-1': '-1', 'all': '-1', '6': 'tcp', '17': 'udp', '1': 'icmp'}


@operation('ec2', 'CreateSecurityGroup')
def create_security_group(call, params):
    region = call.region
    name, description = params['GroupName'], params['Description']
    check_group_text(name, 'GroupName')
    check_group_text(description, 'GroupDescription')
    if name.startswith('sg-'):
        raise ApiError('InvalidParameterValue', "Group names may not be in the format sg-*.")
    tags = tags_from_specs(params.get('TagSpecifications'), {'security-group'})
    vpc_id = params.get('VpcId')
    if vpc_id is None:
        default = region.default_vpc()
        if default is None:
            raise ApiError('VPCIdNotSpecified', 'No default VPC for this user')
        vpc_id = default.id
    pick(region.vpcs, [vpc_id], 'vpc', 'InvalidVpcID', 'vpc ID')
    if any(g.name == name and g.vpc_id == vpc_id for g in region.security_groups.values()):
        raise ApiError('InvalidGroup.Duplicate',
                       f"The security group '{name}' already exists for VPC '{vpc_id}'")
    group = SecurityGroup(new_id('sg'), name, description, vpc_id, region.account_id,
                          tags=tags.get('security-group', {}))
    group.egress.append(Rule(new_id('sgr'), '-1', None, None, '0.0.0.0/0', None))
    region.security_groups[group.id] = group
    result = {'GroupId': group.id}
    return with_tags(result, group.tags)


def _group(region, params):
    """The group named by GroupId, or by GroupName in the default VPC."""
    if 'GroupId' in params:
        check_id('sg', params['GroupId'], 'InvalidGroupId')
        group = region.security_groups.get(params['GroupId'])
        if group is None:
            raise not_found('InvalidGroup.NotFound', 'security group', [params['GroupId']])
        return group
    if 'GroupName' in params:
        default = region.default_vpc()
        for group in region.security_groups.values():
            if default and group.vpc_id == default.id and group.name == params['GroupName']:
                return group
        raise ApiError('InvalidGroup.NotFound',
                       f"The security group '{params['GroupName']}' does not exist in "
                       f"default VPC '{default.id if default else 'none'}'")
    raise ApiError('MissingParameter',
                   'The request must contain the parameter groupName or groupId')


@operation('ec2', 'AuthorizeSecurityGroupIngress')
def authorize_security_group_ingress(call, params):
    group = _group(call.region, params)
    if 'IpPermissions' not in params:
        raise ApiError('MissingParameter', 'The request must contain the parameter IpPermissions')
    new_rules = [rule for permission in params['IpPermissions']
                 for rule in _rules(permission, call.region)]
    for i, rule in enumerate(new_rules):
        if any(rule.same_permission(r) for r in group.ingress + new_rules[:i]):
            raise ApiError('InvalidPermission.Duplicate',
                           f'the specified rule "peer: {rule.cidr}, {rule.protocol.upper()}, '
                           f'from port: {rule.from_port}, to port: {rule.to_port}, ALLOW" '
                           'already exists')
    for ipv6 in (False, True):
        if sum(r.weight for r in group.ingress + new_rules if r.ipv6 == ipv6) > RULES_QUOTA:
            raise ApiError('RulesPerSecurityGroupLimitExceeded',
                           'The maximum number of rules per security group has been reached.')
    group.ingress.extend(new_rules)
    return {'Return': True, 'SecurityGroupRules': [
        _rule_api(group, r, egress=False) for r in new_rules]}


def _rules(permission, region):
    protocol = _PROTOCOL_NAMES.get(str(permission.get('IpProtocol', '')).lower())
    if protocol is None:
        raise ApiError('InvalidParameterValue',
                       f"Invalid value '{permission.get('IpProtocol')}' for IP protocol. "
                       'Unknown protocol.')
    from_port, to_port = permission.get('FromPort'), permission.get('ToPort')
    if protocol in ('tcp', 'udp'):
        if from_port is None or to_port is None:
            raise ApiError('InvalidParameterValue',
                           'Invalid value for portRange. Must specify both from and to '
                           'ports with TCP/UDP.')
        if not (0 <= from_port <= to_port <= 65535):
            raise ApiError('InvalidParameterValue',
                           f'Invalid value for portRange: {from_port}-{to_port}')
    elif protocol == '-1':
        from_port = to_port = None
    if permission.get('UserIdGroupPairs'):
        raise ApiError('UnsupportedOperation',
                       'fakecloud supports only CIDR and prefix list sources in security '
                       'group rules')
    sources = [(r.get('CidrIp'), r.get('Description'), 4)
               for r in permission.get('IpRanges', [])] + \
              [(r.get('CidrIpv6'), r.get('Description'), 6)
               for r in permission.get('Ipv6Ranges', [])]
    lists = permission.get('PrefixListIds', [])
    if not sources and not lists:
        raise ApiError('MissingParameter', 'The request must contain a source for each rule')
    rules = []
    for source in lists:
        found = region.prefix_lists.get(source.get('PrefixListId'))
        if found is None:
            raise ApiError('InvalidPrefixListID.NotFound',
                           f"The prefix list ID '{source.get('PrefixListId')}' does not exist")
        if source.get('Description') is not None:
            check_group_text(source['Description'], 'description')
        rules.append(Rule(new_id('sgr'), protocol, from_port, to_port, None,
                          source.get('Description'), prefix_list_id=found.id,
                          weight=found.max_entries, ipv6=found.address_family == 'IPv6'))
    for cidr, description, version in sources:
        _check_cidr(cidr, version)
        if description is not None:
            check_group_text(description, 'description')
        rules.append(Rule(new_id('sgr'), protocol, from_port, to_port, cidr, description))
    return rules


def _check_cidr(cidr, version):
    try:
        network = ipaddress.ip_network(cidr or '', strict=False)
    except ValueError:
        network = None
    if network is None or network.version != version or '/' not in cidr:
        raise ApiError('InvalidParameterValue',
                       f'CIDR block {cidr} is malformed')


def _rule_api(group, rule, egress):
    result = {'SecurityGroupRuleId': rule.id, 'GroupId': group.id,
              'GroupOwnerId': group.owner, 'IsEgress': egress,
              'IpProtocol': rule.protocol,
              'FromPort': -1 if rule.from_port is None else rule.from_port,
              'ToPort': -1 if rule.to_port is None else rule.to_port}
    if rule.prefix_list_id:
        result['PrefixListId'] = rule.prefix_list_id
    else:
        result['CidrIpv6' if rule.ipv6 else 'CidrIpv4'] = rule.cidr
    if rule.description is not None:
        result['Description'] = rule.description
    return result


def _permissions(rules):
    """Rules grouped into permissions by protocol and ports, as EC2 reports them."""
    grouped = {}
    for rule in rules:
        key = (rule.protocol, rule.from_port, rule.to_port)
        permission = grouped.setdefault(key, {
            'IpProtocol': rule.protocol, 'IpRanges': [], 'Ipv6Ranges': [],
            'PrefixListIds': [], 'UserIdGroupPairs': []})
        if rule.from_port is not None:
            permission['FromPort'], permission['ToPort'] = rule.from_port, rule.to_port
        if rule.prefix_list_id:
            source, into = {'PrefixListId': rule.prefix_list_id}, 'PrefixListIds'
        else:
            source = {'CidrIpv6' if rule.ipv6 else 'CidrIp': rule.cidr}
            into = 'Ipv6Ranges' if rule.ipv6 else 'IpRanges'
        if rule.description is not None:
            source['Description'] = rule.description
        permission[into].append(source)
    return list(grouped.values())


_GROUP_FILTERS = {
    'group-id': lambda g: g.id,
    'group-name': lambda g: g.name,
    'vpc-id': lambda g: g.vpc_id,
    'description': lambda g: g.description,
    'owner-id': lambda g: g.owner,
}


@operation('ec2', 'DescribeSecurityGroups')
def describe_security_groups(call, params):
    region = call.region
    groups = list(region.security_groups.values())
    if 'GroupIds' in params:
        groups = pick(region.security_groups, params['GroupIds'], 'sg', 'InvalidGroup',
                      'security group', 'InvalidGroupId')
    if 'GroupNames' in params:
        groups = [_group(region, {'GroupName': n}) for n in params['GroupNames']]
    return {'SecurityGroups': [_group_api(g) for g in
                               filters.apply(params.get('Filters'), groups, _GROUP_FILTERS)]}


def _group_api(group):
    result = {'Description': group.description, 'GroupName': group.name,
              'IpPermissions': _permissions(group.ingress), 'OwnerId': group.owner,
              'GroupId': group.id, 'IpPermissionsEgress': _permissions(group.egress),
              'VpcId': group.vpc_id}
    return with_tags(result, group.tags)


@operation('ec2', 'DeleteSecurityGroup')
def delete_security_group(call, params):
    region = call.region
    group = _group(region, params)
    if group.name == 'default':
        raise ApiError('CannotDelete',
                       f'the specified group: "{group.id}" name: "default" cannot be '
                       'deleted by a user')
    if region.group_in_use(group.id):
        raise ApiError('DependencyViolation', f'resource {group.id} has a dependent object')
    del region.security_groups[group.id]
    return {'Return': True, 'GroupId': group.id}


_PREFIX_LIST_FILTERS = {
    'prefix-list-id': lambda p: p.id,
    'prefix-list-name': lambda p: p.name,
    'owner-id': lambda p: 'AWS',
}


@operation('ec2', 'DescribeManagedPrefixLists')
def describe_managed_prefix_lists(call, params):
    region = call.region
    lists = pick(region.prefix_lists, params['PrefixListIds'], 'pl', 'InvalidPrefixListID',
                 'prefix list ID') \
        if 'PrefixListIds' in params else list(region.prefix_lists.values())
    return {'PrefixLists': [
        {'PrefixListId': p.id, 'AddressFamily': p.address_family, 'State': 'create-complete',
         'PrefixListArn': f'arn:aws:ec2:{region.name}:aws:prefix-list/{p.id}',
         'PrefixListName': p.name, 'MaxEntries': p.max_entries, 'Version': 1, 'OwnerId': 'AWS'}
        for p in filters.apply(params.get('Filters'), lists, _PREFIX_LIST_FILTERS)]}
