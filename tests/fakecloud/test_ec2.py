"""EC2 and SSM state through a real client: a launch and teardown, filters,
the instance life cycle and the checks EC2 makes on a launch request."""

import base64
import threading
import time

import botocore.exceptions
from cryptography.hazmat.primitives import serialization

from fakecase import REGION, FakeCase

UBUNTU = '/aws/service/canonical/ubuntu/server/24.04/stable/current/{}/hvm/ebs-gp3/ami-id'
MANAGED = {'tag:ManagedBy': ['vorn', 'quillbox'],
           'instance-state-name': ['pending', 'running', 'stopping', 'stopped',
                                   'shutting-down']}


def tags(deployment='abcd1234'):
    return [{'Key': 'Name', 'Value': f'vorn-{deployment}'},
            {'Key': 'ManagedBy', 'Value': 'vorn'},
            {'Key': 'VornDeploymentId', 'Value': deployment},
            {'Key': 'CreatedAt', 'Value': '2026-03-01T09:05:07Z'}]


def as_filters(spec):
    return [{'Name': k, 'Values': v} for k, v in spec.items()]


class Ec2Case(FakeCase):
    def setUp(self):
        super().setUp()
        self.ec2 = self.client('ec2')
        self.ssm = self.client('ssm')

    def ubuntu(self, arch='arm64'):
        return self.ssm.get_parameter(Name=UBUNTU.format(arch))['Parameter']['Value']

    def default_network(self):
        vpc = self.ec2.describe_vpcs(Filters=as_filters({'is-default': ['true']}))['Vpcs'][0]
        subnets = self.ec2.describe_subnets(
            Filters=as_filters({'vpc-id': [vpc['VpcId']]}))['Subnets']
        return vpc['VpcId'], subnets

    def group(self, vpc_id, name='vorn-abcd1234'):
        return self.ec2.create_security_group(
            GroupName=name, Description='vorn proxy stack (VLESS/REALITY, Hysteria2, SSH)',
            VpcId=vpc_id,
            TagSpecifications=[{'ResourceType': 'security-group', 'Tags': tags()}])['GroupId']

    def launch(self, image, subnet_id, group_id, instance_type='c7g.large', **extra):
        request = dict(
            ImageId=image, InstanceType=instance_type, MinCount=1, MaxCount=1,
            UserData='#cloud-config\n',  # boto3 adds the base64 layer itself
            BlockDeviceMappings=[{'DeviceName': '/dev/sda1', 'Ebs': {
                'VolumeType': 'gp3', 'VolumeSize': 20, 'Iops': 3000, 'Throughput': 125,
                'DeleteOnTermination': True, 'Encrypted': True}}],
            NetworkInterfaces=[{'DeviceIndex': 0, 'SubnetId': subnet_id, 'Groups': [group_id],
                                'AssociatePublicIpAddress': True,
                                'DeleteOnTermination': True}],
            MetadataOptions={'HttpEndpoint': 'enabled', 'HttpTokens': 'required',
                             'HttpPutResponseHopLimit': 1},
            TagSpecifications=[{'ResourceType': 'instance', 'Tags': tags()},
                               {'ResourceType': 'volume', 'Tags': tags()}])
        request.update(extra)
        return self.ec2.run_instances(**request)['Instances'][0]

    def describe(self, instance_id):
        reservations = self.ec2.describe_instances(InstanceIds=[instance_id])['Reservations']
        return reservations[0]['Instances'][0]

    def managed(self):
        reservations = self.ec2.describe_instances(Filters=as_filters(MANAGED))['Reservations']
        return sorted(i['InstanceId'] for r in reservations for i in r['Instances'])


class LaunchAndTeardownTest(Ec2Case):
    def test_launch_records_every_parameter_and_teardown_removes_everything(self):
        image = self.ubuntu('arm64')
        root = self.ec2.describe_images(ImageIds=[image])['Images'][0]['RootDeviceName']
        self.assertEqual(root, '/dev/sda1')
        vpc_id, subnets = self.default_network()
        public = [s['SubnetId'] for s in subnets if s.get('MapPublicIpOnLaunch')]
        self.assertTrue(public and len(public) < len(subnets))
        group_id = self.group(vpc_id)
        self.ec2.authorize_security_group_ingress(GroupId=group_id, IpPermissions=[
            {'IpProtocol': proto, 'FromPort': port, 'ToPort': port,
             'IpRanges': [{'CidrIp': '0.0.0.0/0', 'Description': desc}],
             'Ipv6Ranges': [{'CidrIpv6': '::/0', 'Description': desc}]}
            for proto, port, desc in [('tcp', 22, 'SSH'), ('tcp', 443, 'VLESS + REALITY'),
                                      ('udp', 443, 'Hysteria2 (QUIC)')]])
        key = self.ec2.create_key_pair(
            KeyName='vorn-abcd1234', KeyType='ed25519', KeyFormat='pem',
            TagSpecifications=[{'ResourceType': 'key-pair', 'Tags': tags()}])
        private = serialization.load_ssh_private_key(key['KeyMaterial'].encode(), None)
        listed = self.ec2.describe_key_pairs(KeyNames=['vorn-abcd1234'],
                                             IncludePublicKey=True)['KeyPairs'][0]
        public_key = private.public_key().public_bytes(serialization.Encoding.OpenSSH,
                                                       serialization.PublicFormat.OpenSSH)
        self.assertTrue(listed['PublicKey'].startswith(public_key.decode()))
        with self.assertApiError('InvalidKeyPair.Duplicate'):
            self.ec2.create_key_pair(KeyName='vorn-abcd1234', KeyType='ed25519')

        instance = self.launch(image, public[0], group_id, instance_type='t4g.small',
                            KeyName='vorn-abcd1234',
                            CreditSpecification={'CpuCredits': 'standard'})
        self.assertEqual(instance['State']['Name'], 'pending')
        described = self.describe(instance['InstanceId'])
        self.assertEqual(described['State']['Name'], 'running')
        self.assertRegex(described['PublicIpAddress'], r'^203\.0\.113\.')
        self.assertEqual(self.managed(), [instance['InstanceId']])

        state = self.fake.region_state(REGION)
        recorded = state['instances'][0]
        self.assertEqual(recorded['run_params']['CreditSpecification'],
                         {'CpuCredits': 'standard'})
        self.assertEqual(recorded['run_params']['MetadataOptions']['HttpTokens'], 'required')
        self.assertEqual(base64.b64decode(recorded['user_data']), b'#cloud-config\n')
        self.assertEqual(recorded['tags']['VornDeploymentId'], 'abcd1234')
        [volume] = state['volumes']
        self.assertEqual((volume['size'], volume['iops'], volume['throughput'],
                          volume['encrypted'], volume['tags']['ManagedBy']),
                         (20, 3000, 125, True, 'vorn'))
        group = next(g for g in state['security_groups'] if g['id'] == group_id)
        self.assertEqual(len(group['ingress']), 6)
        self.assertEqual(state['key_pairs'][0]['tags']['Name'], 'vorn-abcd1234')

        with self.assertApiError('DependencyViolation'):
            self.ec2.delete_security_group(GroupId=group_id)
        change = self.ec2.terminate_instances(InstanceIds=[instance['InstanceId']])
        self.assertEqual(change['TerminatingInstances'][0]['CurrentState']['Name'],
                         'shutting-down')
        self.ec2.get_waiter('instance_terminated').wait(InstanceIds=[instance['InstanceId']])
        self.ec2.delete_security_group(GroupId=group_id)
        self.ec2.delete_key_pair(KeyName='vorn-abcd1234')
        state = self.fake.region_state(REGION)
        self.assertEqual((state['volumes'], state['key_pairs']), ([], []))
        self.assertNotIn(group_id, [g['id'] for g in state['security_groups']])
        self.assertEqual(self.managed(), [])

    def test_not_found_and_malformed_ids(self):
        cases = [
            (lambda: self.ec2.describe_instances(InstanceIds=['i-0123456789abcdef0']),
             'InvalidInstanceID.NotFound'),
            (lambda: self.ec2.describe_instances(InstanceIds=['web-1']),
             'InvalidInstanceID.Malformed'),
            (lambda: self.ec2.terminate_instances(InstanceIds=['i-0123456789abcdef0']),
             'InvalidInstanceID.NotFound'),
            (lambda: self.ec2.describe_security_groups(GroupIds=['sg-0123456789abcdef0']),
             'InvalidGroup.NotFound'),
            (lambda: self.ec2.describe_security_groups(GroupIds=['default']),
             'InvalidGroupId.Malformed'),
            (lambda: self.ec2.delete_security_group(GroupId='sg-0123456789abcdef0'),
             'InvalidGroup.NotFound'),
            (lambda: self.ec2.describe_images(ImageIds=['ami-0123456789abcdef0']),
             'InvalidAMIID.NotFound'),
            (lambda: self.ec2.describe_subnets(SubnetIds=['subnet-0123456789abcdef0']),
             'InvalidSubnetID.NotFound'),
            (lambda: self.ec2.describe_key_pairs(KeyNames=['nope']), 'InvalidKeyPair.NotFound'),
            (lambda: self.ssm.get_parameter(Name=UBUNTU.format('riscv64')), 'ParameterNotFound'),
        ]
        for call, code in cases:
            with self.subTest(code), self.assertApiError(code):
                call()
        self.ec2.delete_key_pair(KeyName='never-created')  # EC2 answers success


class FilterTest(Ec2Case):
    def test_managed_listing_sees_tagged_live_instances_only(self):
        seeded = {name: self.fake.seed('instance', region=REGION, state=state, tags=t)['id']
                  for name, state, t in [
                      ('current', 'running', {'ManagedBy': 'vorn'}),
                      ('older name', 'stopped', {'ManagedBy': 'quillbox'}),
                      ('other owner', 'running', {'ManagedBy': 'terraform'}),
                      ('letter case', 'running', {'ManagedBy': 'Vorn'}),
                      ('untagged', 'running', {}),
                      ('terminated', 'terminated', {'ManagedBy': 'vorn'})]}
        self.assertEqual(self.managed(), sorted([seeded['current'], seeded['older name']]))

    def test_wildcards_tag_keys_and_unknown_filters(self):
        first = self.fake.seed('instance', region=REGION, tags={'Name': 'vorn-1'})['id']
        self.fake.seed('instance', region=REGION, tags={'Name': 'web-1'})
        found = self.ec2.describe_instances(Filters=as_filters({'tag:Name': ['vorn-*']}))
        self.assertEqual([i['InstanceId'] for r in found['Reservations']
                          for i in r['Instances']], [first])
        found = self.ec2.describe_instances(Filters=as_filters({'tag-key': ['Name'],
                                                                'tag:Name': ['?eb-1']}))
        self.assertEqual(len(found['Reservations']), 1)
        with self.assertApiError('InvalidParameterValue'):
            self.ec2.describe_instances(Filters=as_filters({'colour': ['blue']}))

    def test_default_vpc_and_its_subnets(self):
        vpc_id, subnets = self.default_network()
        self.assertEqual(len(subnets), 3)
        other = self.fake.seed('vpc', region=REGION)['id']
        self.fake.seed('subnet', region=REGION, vpc_id=other, map_public_ip=True)
        self.assertEqual(len(self.default_network()[1]), 3)
        default = self.ec2.describe_vpcs(Filters=as_filters({'is-default': ['true']}))['Vpcs']
        self.assertEqual([v['VpcId'] for v in default], [vpc_id])
        self.fake.delete('vpc', vpc_id, region=REGION)
        self.assertEqual(
            self.ec2.describe_vpcs(Filters=as_filters({'is-default': ['true']}))['Vpcs'], [])


class LifecycleTest(Ec2Case):
    def advance_clock(self, seconds):
        skew = self.fake.settings()['clock_skew_seconds']
        self.fake.configure(clock_skew_seconds=skew + seconds)

    def test_states_follow_the_configured_latencies(self):
        self.fake.configure(latencies={'pending': 30, 'shutting_down': 30},
                            terminated_visible_seconds=60, public_ip='198.51.100.7')
        vpc_id, subnets = self.default_network()
        instance = self.launch(self.ubuntu(), subnets[0]['SubnetId'], self.group(vpc_id))
        instance_id = instance['InstanceId']
        pending = self.describe(instance_id)
        self.assertEqual(pending['State'], {'Code': 0, 'Name': 'pending'})
        self.assertNotIn('PublicIpAddress', pending)
        self.advance_clock(31)
        running = self.describe(instance_id)
        self.assertEqual((running['State']['Name'], running['PublicIpAddress']),
                         ('running', '198.51.100.7'))
        self.ec2.terminate_instances(InstanceIds=[instance_id])
        self.assertEqual(self.describe(instance_id)['State']['Name'], 'shutting-down')
        self.advance_clock(31)
        gone = self.describe(instance_id)
        self.assertEqual(gone['State'], {'Code': 48, 'Name': 'terminated'})
        self.assertNotIn('PublicIpAddress', gone)
        self.assertNotIn('SubnetId', gone)
        self.advance_clock(61)
        with self.assertApiError('InvalidInstanceID.NotFound'):
            self.describe(instance_id)

    def test_stop_and_start_move_over_time_and_bring_a_new_address(self):
        self.fake.configure(latencies={'pending': 30, 'stopping': 20})
        vpc_id, subnets = self.default_network()
        instance_id = self.launch(self.ubuntu(), subnets[1]['SubnetId'],
                                  self.group(vpc_id))['InstanceId']
        self.advance_clock(31)
        first = self.describe(instance_id)['PublicIpAddress']
        stopping = self.ec2.stop_instances(InstanceIds=[instance_id])['StoppingInstances'][0]
        self.assertEqual((stopping['PreviousState']['Name'], stopping['CurrentState']['Name']),
                         ('running', 'stopping'))
        self.assertNotIn('PublicIpAddress', self.describe(instance_id))
        self.advance_clock(21)
        self.ec2.get_waiter('instance_stopped').wait(InstanceIds=[instance_id])
        self.assertNotIn('PublicIpAddress', self.describe(instance_id))
        # Asked again in the state it asks for, each call answers it unchanged.
        again = self.ec2.stop_instances(InstanceIds=[instance_id])['StoppingInstances'][0]
        self.assertEqual(again['CurrentState'], {'Code': 80, 'Name': 'stopped'})
        starting = self.ec2.start_instances(InstanceIds=[instance_id])['StartingInstances'][0]
        self.assertEqual((starting['PreviousState']['Name'], starting['CurrentState']['Name']),
                         ('stopped', 'pending'))
        self.assertNotIn('PublicIpAddress', self.describe(instance_id))
        self.advance_clock(31)
        running = self.describe(instance_id)
        self.assertEqual(running['State']['Name'], 'running')
        self.assertNotEqual(running['PublicIpAddress'], first)
        self.assertEqual(self.ec2.start_instances(InstanceIds=[instance_id])[
            'StartingInstances'][0]['CurrentState']['Name'], 'running')

    def test_stop_and_start_from_a_wrong_state_are_refused(self):
        self.fake.configure(latencies={'pending': 30, 'stopping': 30, 'shutting_down': 30})
        vpc_id, subnets = self.default_network()
        group_id = self.group(vpc_id)
        fresh = self.launch(self.ubuntu(), subnets[1]['SubnetId'], group_id)['InstanceId']
        with self.assertApiError('IncorrectInstanceState') as caught:
            self.ec2.stop_instances(InstanceIds=[fresh])
        self.assertIn("never reached the 'running' state", str(caught.exception))
        self.advance_clock(31)
        self.ec2.stop_instances(InstanceIds=[fresh])
        with self.assertApiError('IncorrectInstanceState'):
            self.ec2.start_instances(InstanceIds=[fresh])  # still stopping
        gone = self.launch(self.ubuntu(), subnets[1]['SubnetId'], group_id)['InstanceId']
        self.ec2.terminate_instances(InstanceIds=[gone])
        for call in (self.ec2.stop_instances, self.ec2.start_instances):
            with self.subTest(call=call.__name__), self.assertApiError('IncorrectInstanceState'):
                call(InstanceIds=[gone])


    def test_a_shutdown_from_inside_stops_or_terminates_as_launched(self):
        vpc_id, subnets = self.default_network()
        group_id, subnet_id = self.group(vpc_id), subnets[1]['SubnetId']
        kept = self.launch(self.ubuntu(), subnet_id, group_id)['InstanceId']
        ending = self.launch(self.ubuntu(), subnet_id, group_id,
                             InstanceInitiatedShutdownBehavior='terminate')['InstanceId']
        with self.assertApiError('InvalidParameterValue'):
            self.launch(self.ubuntu(), subnet_id, group_id,
                        InstanceInitiatedShutdownBehavior='hibernate')
        for instance_id in (kept, ending):
            self.describe(instance_id)  # running
            self.fake.shutdown(instance_id)
        self.assertEqual(self.describe(kept)['State']['Name'], 'stopped')
        gone = self.describe(ending)
        self.assertEqual((gone['State']['Name'], gone['StateReason']['Code']),
                         ('terminated', 'Client.InstanceInitiatedShutdown'))
        volumes = self.fake.region_state(REGION)['volumes']
        self.assertEqual([v['instance_id'] for v in volumes], [kept])

    def test_public_address_needs_a_request_or_a_mapping_subnet(self):
        vpc_id, subnets = self.default_network()
        group_id = self.group(vpc_id)
        private_subnet = next(s for s in subnets if not s['MapPublicIpOnLaunch'])
        plain = self.ec2.run_instances(ImageId=self.ubuntu('amd64'), InstanceType='t3.micro',
                                       MinCount=1, MaxCount=1,
                                       SubnetId=private_subnet['SubnetId'],
                                       SecurityGroupIds=[group_id])['Instances'][0]
        self.assertNotIn('PublicIpAddress', self.describe(plain['InstanceId']))
        self.fake.configure(public_ip=None)
        asked = self.launch(self.ubuntu(), private_subnet['SubnetId'], group_id)
        self.assertNotIn('PublicIpAddress', self.describe(asked['InstanceId']))


class RunChecksTest(Ec2Case):
    def test_launch_requests_ec2_refuses(self):
        vpc_id, subnets = self.default_network()
        group_id = self.group(vpc_id)
        subnet_id = subnets[1]['SubnetId']
        arm, amd = self.ubuntu('arm64'), self.ubuntu('amd64')
        cases = [
            ('credits on a fixed-performance type', 'InvalidParameterCombination',
             dict(instance_type='c7g.large', CreditSpecification={'CpuCredits': 'standard'})),
            ('subnet beside the interface', 'InvalidParameterCombination',
             dict(SubnetId=subnet_id)),
            ('architecture mismatch', 'InvalidParameterValue', dict(image=amd)),
            ('user data over 16 KiB', 'InvalidParameterValue', dict(UserData='x' * 16385)),
            ('hop limit', 'InvalidParameterValue',
             dict(MetadataOptions={'HttpPutResponseHopLimit': 65})),
            ('gp3 iops below the floor', 'InvalidParameterValue',
             dict(BlockDeviceMappings=[{'DeviceName': '/dev/sda1', 'Ebs': {
                 'VolumeType': 'gp3', 'VolumeSize': 20, 'Iops': 2000}}])),
            ('root smaller than the image', 'InvalidBlockDeviceMapping',
             dict(BlockDeviceMappings=[{'DeviceName': '/dev/sda1', 'Ebs': {'VolumeSize': 4}}])),
            ('unknown key pair', 'InvalidKeyPair.NotFound', dict(KeyName='vorn-nokey')),
            ('unknown image', 'InvalidAMIID.NotFound', dict(image='ami-0123456789abcdef0')),
            ('tag type not launched', 'InvalidParameterValue',
             dict(TagSpecifications=[{'ResourceType': 'security-group', 'Tags': tags()}])),
            ('reserved tag key', 'InvalidParameterValue',
             dict(TagSpecifications=[{'ResourceType': 'instance',
                                      'Tags': [{'Key': 'aws:x', 'Value': 'y'}]}])),
        ]
        for name, code, change in cases:
            with self.subTest(name), self.assertApiError(code):
                image = change.pop('image', arm)
                self.launch(image, subnet_id, group_id, **change)
        status, _, text = self.send(
            f'Action=RunInstances&Version=2016-11-15&ImageId={arm}&InstanceType=c7g.large'
            '&MinCount=1&MaxCount=1&UserData=%23!/bin/sh')
        self.assertEqual(status, 400)
        self.assertIn('Invalid BASE64 encoding of user data', text)
        self.assertEqual(self.fake.region_state(REGION)['instances'], [])

    def test_a_repeated_client_token_returns_the_first_instance(self):
        vpc_id, subnets = self.default_network()
        group_id = self.group(vpc_id)
        subnet_id, image = subnets[1]['SubnetId'], self.ubuntu()
        first = self.launch(image, subnet_id, group_id, ClientToken='vorn-abcd1234')
        again = self.launch(image, subnet_id, group_id, ClientToken='vorn-abcd1234')
        self.assertEqual(again['InstanceId'], first['InstanceId'])
        self.assertEqual(self.describe(first['InstanceId'])['ClientToken'], 'vorn-abcd1234')
        with self.assertApiError('IdempotentParameterMismatch'):
            self.launch(image, subnet_id, group_id, ClientToken='vorn-abcd1234',
                        instance_type='c7g.xlarge')
        other = self.launch(image, subnet_id, group_id, ClientToken='vorn-0000ffff')
        self.assertNotEqual(other['InstanceId'], first['InstanceId'])
        self.assertEqual(len(self.fake.region_state(REGION)['instances']), 2)

    def test_security_group_rules_ec2_refuses(self):
        vpc_id, _ = self.default_network()
        group_id = self.group(vpc_id)
        rule = {'IpProtocol': 'tcp', 'FromPort': 22, 'ToPort': 22,
                'IpRanges': [{'CidrIp': '203.0.113.7/32', 'Description': 'SSH'}]}
        self.ec2.authorize_security_group_ingress(GroupId=group_id, IpPermissions=[rule])
        cases = [
            ('duplicate rule', 'InvalidPermission.Duplicate', rule),
            ('description characters', 'InvalidParameterValue',
             {**rule, 'FromPort': 80, 'ToPort': 80,
              'IpRanges': [{'CidrIp': '0.0.0.0/0', 'Description': 'caf\u00e9 <cover>'}]}),
            ('malformed CIDR', 'InvalidParameterValue',
             {**rule, 'IpRanges': [{'CidrIp': '203.0.113.300/32'}]}),
            ('IPv6 range given as IPv4', 'InvalidParameterValue',
             {**rule, 'IpRanges': [], 'Ipv6Ranges': [{'CidrIpv6': '0.0.0.0/0'}]}),
            ('ports missing for tcp', 'InvalidParameterValue',
             {'IpProtocol': 'tcp', 'IpRanges': [{'CidrIp': '0.0.0.0/0'}]}),
        ]
        for name, code, permission in cases:
            with self.subTest(name), self.assertApiError(code):
                self.ec2.authorize_security_group_ingress(GroupId=group_id,
                                                          IpPermissions=[permission])
        with self.assertApiError('InvalidGroup.Duplicate'):
            self.group(vpc_id)
        default = self.ec2.describe_security_groups(
            Filters=as_filters({'group-name': ['default']}))['SecurityGroups'][0]
        with self.assertApiError('CannotDelete'):
            self.ec2.delete_security_group(GroupId=default['GroupId'])

    def test_boto3_waiter_and_pagination_work_against_the_fake(self):
        for _ in range(7):
            self.fake.seed('instance', region=REGION, tags={'ManagedBy': 'vorn'})
        pages = list(self.ec2.get_paginator('describe_instances').paginate(
            PaginationConfig={'PageSize': 5}))
        self.assertEqual([sum(len(r['Instances']) for r in p['Reservations']) for p in pages],
                         [5, 2])
        with self.assertRaises(botocore.exceptions.ClientError):
            self.ec2.describe_instances(MaxResults=4)


class ConsoleOutputTest(Ec2Case):
    def test_latest_reads_everything_written_and_a_plain_call_the_last_post(self):
        nitro = self.fake.seed('instance', instance_type='t4g.small')['id']
        xen = self.fake.seed('instance', instance_type='t2.micro')['id']
        for ident in (nitro, xen):
            self.fake.update('instance', ident, console_output='boot\r\nvorn-provision: ready\r\n',
                             console_posted='boot\r\n')
        latest = self.ec2.get_console_output(InstanceId=nitro, Latest=True)
        self.assertEqual((latest['InstanceId'], latest['Output']),
                         (nitro, 'boot\r\nvorn-provision: ready\r\n'))
        self.assertEqual(self.ec2.get_console_output(InstanceId=xen)['Output'], 'boot\r\n')
        with self.assertApiError('UnsupportedOperation'):
            self.ec2.get_console_output(InstanceId=xen, Latest=True)

    def test_nothing_posted_yet_and_unknown_instances(self):
        ident = self.fake.seed('instance')['id']
        self.assertNotIn('Output', self.ec2.get_console_output(InstanceId=ident))
        with self.assertApiError('InvalidInstanceID.NotFound'):
            self.ec2.get_console_output(InstanceId='i-0123456789abcdef0', Latest=True)
        with self.assertApiError('InvalidInstanceID.Malformed'):
            self.ec2.get_console_output(InstanceId='bogus')


class RegionsTest(Ec2Case):
    def test_enabled_regions_and_the_ones_needing_an_opt_in(self):
        self.fake.configure(regions=['ap-northeast-2', 'us-east-1', 'eu-west-1', 'af-south-1',
                                     'me-south-1'],
                            opt_in_required_regions=['af-south-1'], opted_in_regions=['me-south-1'])

        def names(**request):
            return [(r['RegionName'], r['OptInStatus'])
                    for r in self.ec2.describe_regions(**request)['Regions']]

        self.assertEqual(names(), [('ap-northeast-2', 'opt-in-not-required'),
                                   ('us-east-1', 'opt-in-not-required'),
                                   ('eu-west-1', 'opt-in-not-required'),
                                   ('me-south-1', 'opted-in')])
        self.assertEqual(names(AllRegions=True)[-2:], [('af-south-1', 'not-opted-in'),
                                                       ('me-south-1', 'opted-in')])
        self.assertEqual(names(Filters=as_filters({'opt-in-status': ['opted-in']})),
                         [('me-south-1', 'opted-in')])
        self.client('ec2', region='me-south-1').describe_instances()  # served
        self.assertEqual(names(Filters=as_filters({'region-name': ['*-1'], 'endpoint': ['ec2.eu-*']})),
                         [('eu-west-1', 'opt-in-not-required')])
        self.assertEqual(self.ec2.describe_regions(RegionNames=['us-east-1'])['Regions'],
                         [{'RegionName': 'us-east-1', 'Endpoint': 'ec2.us-east-1.amazonaws.com',
                           'OptInStatus': 'opt-in-not-required'}])

    def test_a_fault_for_one_region_and_a_delay_for_every_call(self):
        self.fake.configure(regions=[REGION, 'us-east-1', 'eu-west-1'])
        self.fake.fault('DescribeInstances', region='eu-west-1', code='Unavailable', status=503,
                        times=None)
        self.client('ec2', region='us-east-1').describe_instances()
        with self.assertApiError('Unavailable'):
            self.client('ec2', region='eu-west-1').describe_instances()
        self.fake.configure(call_delay_seconds=0.3)
        started = time.monotonic()
        threads = [threading.Thread(target=self.ec2.describe_regions) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertLess(time.monotonic() - started, 1.0)


OURS = {'tag:ManagedBy': ['vorn', 'quillbox']}


class VolumesTest(Ec2Case):
    def test_launched_volumes_listed_by_tag_until_the_instance_ends(self):
        vpc_id, subnets = self.default_network()
        instance = self.launch(self.ubuntu(), subnets[1]['SubnetId'],
                               self.group(vpc_id))['InstanceId']
        self.fake.seed('instance')  # not ours, no volume
        volumes = self.ec2.describe_volumes(Filters=as_filters(OURS))['Volumes']
        self.assertEqual([(v['Size'], v['VolumeType'], v['State'],
                           [a['InstanceId'] for a in v['Attachments']]) for v in volumes],
                         [(20, 'gp3', 'in-use', [instance])])
        self.ec2.terminate_instances(InstanceIds=[instance])
        self.describe(instance)  # the fake moves states on reads
        self.assertEqual(self.ec2.describe_volumes(Filters=as_filters(OURS))['Volumes'], [])


class PrefixListTest(Ec2Case):
    def origin_facing(self, region_client=None):
        found = (region_client or self.ec2).describe_managed_prefix_lists(Filters=as_filters(
            {'prefix-list-name': ['com.amazonaws.global.cloudfront.origin-facing']}))
        return found['PrefixLists']

    def test_cloudfronts_list_in_each_region_and_its_weight_in_the_quota(self):
        [here] = self.origin_facing()
        [there] = self.origin_facing(self.client('ec2', region='us-east-1'))
        self.assertNotEqual(here['PrefixListId'], there['PrefixListId'])
        self.assertEqual((here['AddressFamily'], here['OwnerId']), ('IPv4', 'AWS'))
        weight = here['MaxEntries']

        vpc_id, _ = self.default_network()
        group_id = self.group(vpc_id)
        origin = {'IpProtocol': 'tcp', 'FromPort': 8080, 'ToPort': 8080,
                  'PrefixListIds': [{'PrefixListId': here['PrefixListId'],
                                     'Description': 'CloudFront'}]}
        self.ec2.authorize_security_group_ingress(GroupId=group_id, IpPermissions=[origin])
        [permission] = self.ec2.describe_security_groups(
            GroupIds=[group_id])['SecurityGroups'][0]['IpPermissions']
        self.assertEqual(permission['PrefixListIds'],
                         [{'PrefixListId': here['PrefixListId'], 'Description': 'CloudFront'}])
        with self.assertApiError('InvalidPermission.Duplicate'):
            self.ec2.authorize_security_group_ingress(GroupId=group_id, IpPermissions=[origin])
        with self.assertApiError('InvalidPrefixListID.NotFound'):
            self.ec2.authorize_security_group_ingress(GroupId=group_id, IpPermissions=[{
                **origin, 'PrefixListIds': [{'PrefixListId': there['PrefixListId']}]}])

        def rules(count, start=1):
            return [{'IpProtocol': 'tcp', 'FromPort': p, 'ToPort': p,
                     'IpRanges': [{'CidrIp': '0.0.0.0/0'}]} for p in range(start, start + count)]
        # The list's weight and the address rules share the 60 IPv4 rules.
        self.ec2.authorize_security_group_ingress(GroupId=group_id,
                                                  IpPermissions=rules(60 - weight))
        with self.assertApiError('RulesPerSecurityGroupLimitExceeded'):
            self.ec2.authorize_security_group_ingress(GroupId=group_id,
                                                      IpPermissions=rules(1, start=9000))


class CreateTagsTest(Ec2Case):
    def test_tags_added_to_existing_resources_only(self):
        vpc_id, subnets = self.default_network()
        group_id = self.group(vpc_id)
        instance_id = self.launch(self.ubuntu(), subnets[1]['SubnetId'], group_id)['InstanceId']
        self.ec2.create_tags(Resources=[instance_id],
                             Tags=[{'Key': 'VornCdnDomain', 'Value': 'd1.cloudfront.net'}])
        self.ec2.create_tags(Resources=[instance_id],
                             Tags=[{'Key': 'VornCdnDomain', 'Value': 'd2.cloudfront.net'}])
        instance_tags = self.describe(instance_id)['Tags']
        self.assertEqual(instance_tags, tags() + [{'Key': 'VornCdnDomain',
                                                   'Value': 'd2.cloudfront.net'}])
        # One unknown resource and nothing is changed.
        with self.assertApiError('InvalidInstanceID.NotFound'):
            self.ec2.create_tags(Resources=[group_id, 'i-0123456789abcdef0'],
                                 Tags=[{'Key': 'x', 'Value': 'y'}])
        [group] = self.ec2.describe_security_groups(GroupIds=[group_id])['SecurityGroups']
        self.assertEqual(group['Tags'], tags())
        with self.assertApiError('InvalidParameterValue'):
            self.ec2.create_tags(Resources=[instance_id], Tags=[{'Key': 'aws:x', 'Value': 'y'}])
