"""Injected faults, temporary credentials from STS and the SSO portal, and the admin API."""

import datetime
import threading
import time
import unittest
import xml.etree.ElementTree as ET

import botocore.config
import botocore.exceptions

from fakecase import REGION, SSO, FakeCase
from fakecloud import AdminError
from faults import Hangs

STS_NS = '{https://sts.amazonaws.com/doc/2011-06-15/}'
ROLE = 'arn:aws:iam::123456789012:role/vorn-deployer'


class FaultTest(FakeCase):
    def test_error_at_the_nth_call_only(self):
        self.fake.fault('DescribeVpcs', nth=2, code='RequestLimitExceeded',
                        message='Request limit exceeded.', status=503)
        ec2 = self.client('ec2')
        ec2.describe_vpcs()
        with self.assertApiError('RequestLimitExceeded', 503):
            ec2.describe_vpcs()
        ec2.describe_vpcs()
        self.assertEqual([c['status'] for c in self.fake.calls(operation='DescribeVpcs')],
                         [200, 503, 200])

    def test_a_retrying_client_gets_through_after_the_fault_passes(self):
        self.fake.fault('DescribeInstances', times=2, code='InternalError', status=500)
        retrying = botocore.config.Config(retries={'mode': 'standard', 'max_attempts': 3})
        self.client('ec2', config=retrying).describe_instances()
        self.assertEqual(len(self.fake.calls(operation='DescribeInstances')), 3)

    def test_ssm_fault_is_answered_in_json(self):
        self.fake.fault('GetParameter', service='ssm', code='ThrottlingException',
                        message='Rate exceeded')
        with self.assertApiError('ThrottlingException', 400) as caught:
            self.client('ssm').get_parameter(Name='/x')
        self.assertEqual(caught.exception.response['Error']['Message'], 'Rate exceeded')

    def test_hang_until_the_client_gives_up_then_release(self):
        self.fake.fault('DescribeAvailabilityZones', action='hang')
        impatient = botocore.config.Config(read_timeout=1, retries={'total_max_attempts': 1})
        with self.assertRaises(botocore.exceptions.ReadTimeoutError):
            self.client('ec2', config=impatient).describe_availability_zones()
        self.assertEqual(self.fake.hanging(), 1)
        self.assertEqual(self.fake.release(), 1)
        self.client('ec2').describe_availability_zones()

    def test_a_request_held_across_a_reset_does_not_act(self):
        self.fake.fault('CreateKeyPair', action='hang')
        impatient = botocore.config.Config(read_timeout=1, retries={'total_max_attempts': 1})
        with self.assertRaises(botocore.exceptions.ReadTimeoutError):
            self.client('ec2', config=impatient).create_key_pair(KeyName='stale')
        self.fake.reset()  # lets the held request go on, into the new world
        time.sleep(1)  # time for it to act, were it to
        self.assertEqual(self.fake.region_state()['key_pairs'], [])

    def test_answer_held_after_the_request_took_effect(self):
        self.fake.fault('CreateKeyPair', action='hang_after')
        impatient = botocore.config.Config(read_timeout=1, retries={'total_max_attempts': 1})
        with self.assertRaises(botocore.exceptions.ReadTimeoutError):
            self.client('ec2', config=impatient).create_key_pair(KeyName='lost')
        self.assertEqual([k['name'] for k in self.fake.region_state()['key_pairs']], ['lost'])
        self.assertEqual(self.fake.release(), 1)

    def test_dropped_connection(self):
        self.fake.fault('DescribeSubnets', action='close')
        with self.assertRaises(botocore.exceptions.ConnectionClosedError):
            self.client('ec2').describe_subnets()

    def test_bad_fault_specs_are_refused(self):
        for spec in [{'operation': 'RunInstances'},  # an error fault needs a code
                     {'operation': 'RunInstances', 'code': 'X', 'nth': 0},
                     {'operation': 'RunInstances', 'action': 'explode'},
                     {'operation': 'RunInstances', 'code': 'X', 'colour': 'red'}]:
            with self.subTest(spec), self.assertRaises(AdminError):
                self.fake.admin('POST', 'faults', spec)


class HangsTest(unittest.TestCase):
    def test_released_requests_stop_counting_before_they_wake(self):
        hangs = Hangs()
        waiter = threading.Thread(target=hangs.wait, args=(30,))
        waiter.start()
        while hangs.waiting == 0:
            time.sleep(0.01)
        with hangs._cond:  # holding it keeps the waiter asleep
            self.assertEqual(hangs.release(), 1)
            self.assertEqual(hangs.waiting, 0)
        waiter.join()
        self.assertEqual(hangs.waiting, 0)
        hangs.wait(0.01)  # one that runs out of time counts down itself
        self.assertEqual(hangs.waiting, 0)


class TemporaryCredentialsTest(FakeCase):
    def test_assumed_role_keys_work_with_their_token_and_expire(self):
        sts = self.client('sts')
        answer = sts.assume_role(RoleArn=ROLE, RoleSessionName='vorn', DurationSeconds=900)
        keys = answer['Credentials']
        self.assertEqual(answer['AssumedRoleUser']['Arn'],
                         'arn:aws:sts::123456789012:assumed-role/vorn-deployer/vorn')
        temporary = dict(key=keys['AccessKeyId'], secret=keys['SecretAccessKey'])
        self.client('ec2', token=keys['SessionToken'], **temporary).describe_vpcs()
        who = self.client('sts', token=keys['SessionToken'], **temporary).get_caller_identity()
        self.assertEqual(who['Arn'], answer['AssumedRoleUser']['Arn'])
        with self.assertApiError('AuthFailure'):
            self.client('ec2', **temporary).describe_vpcs()
        self.fake.configure(clock_skew_seconds=901)
        with self.assertApiError('RequestExpired'):
            self.client('ec2', token=keys['SessionToken'], **temporary).describe_vpcs()

    def test_assume_role_refusals(self):
        sts = self.client('sts')
        with self.assertApiError('ValidationError'):
            sts.assume_role(RoleArn=ROLE, RoleSessionName='vorn', DurationSeconds=7200)
        # Below the model's minimum; boto3 would refuse to send it.
        status, _, text = self.send('Action=AssumeRole&Version=2011-06-15&RoleArn=' + ROLE
                                    + '&RoleSessionName=vorn&DurationSeconds=60', service='sts')
        error = ET.fromstring(text).find(f'{STS_NS}Error')
        self.assertEqual((status, error.findtext(f'{STS_NS}Type'),
                          error.findtext(f'{STS_NS}Code')), (400, 'Sender', 'ValidationError'))
        self.fake.configure(assumable_roles=['arn:aws:iam::123456789012:role/other'])
        with self.assertApiError('AccessDenied', 403):
            sts.assume_role(RoleArn=ROLE, RoleSessionName='vorn')

    def test_sso_portal_hands_out_working_role_credentials(self):
        portal = self.client('sso')
        before = datetime.datetime.now(datetime.timezone.utc)
        keys = portal.get_role_credentials(roleName=SSO['role_name'],
                                           accountId=SSO['account_id'],
                                           accessToken=SSO['access_token'])['roleCredentials']
        expires = datetime.datetime.fromtimestamp(keys['expiration'] / 1000,
                                                  datetime.timezone.utc)
        self.assertGreater(expires, before + datetime.timedelta(minutes=55))
        ssm = self.client('ssm', key=keys['accessKeyId'], secret=keys['secretAccessKey'],
                          token=keys['sessionToken'])
        with self.assertApiError('ParameterNotFound'):  # authenticated, then not found
            ssm.get_parameter(Name='/x')
        with self.assertApiError('UnauthorizedException', 401):
            portal.get_role_credentials(roleName=SSO['role_name'],
                                        accountId=SSO['account_id'], accessToken='stale')
        with self.assertApiError('ForbiddenException', 403):
            portal.get_role_credentials(roleName='Admin', accountId=SSO['account_id'],
                                        accessToken=SSO['access_token'])
        logged = self.fake.calls(service='sso')[0]['params']
        self.assertEqual(logged['accessToken'], '<redacted>')


class AdminTest(FakeCase):
    def test_seed_update_and_reset(self):
        group = self.fake.seed('security_group', region=REGION, name='legacy',
                               tags={'ManagedBy': 'quillbox'},
                               rules=[{'protocol': 'tcp', 'from_port': 22, 'to_port': 22,
                                       'cidr': '0.0.0.0/0'}])
        listed = self.client('ec2').describe_security_groups(GroupIds=[group['id']])
        self.assertEqual(listed['SecurityGroups'][0]['Tags'],
                         [{'Key': 'ManagedBy', 'Value': 'quillbox'}])
        instance = self.fake.seed('instance', region=REGION, public_ip='192.0.2.9')
        self.fake.update('instance', instance['id'], region=REGION, state='stopped')
        state = self.fake.region_state(REGION)
        self.assertEqual([(i['state'], i['public_ip']) for i in state['instances']],
                         [('stopped', None)])
        self.fake.update('image', state['images'][0]['id'], region=REGION,
                         root_device_name=None)
        image = self.client('ec2').describe_images(ImageIds=[state['images'][0]['id']])
        self.assertNotIn('RootDeviceName', image['Images'][0])
        self.fake.reset()
        self.assertEqual(self.fake.region_state(REGION)['instances'], [])
        self.assertEqual(self.fake.calls(), [])

    def test_bad_admin_requests(self):
        for method, path, body in [('GET', 'nothing', None),
                                   ('POST', 'seed', {'kind': 'dragon'}),
                                   ('POST', 'config', {'colour': 'blue'}),
                                   ('POST', 'config', {'regions': 'us-east-1'}),
                                   ('POST', 'update', {'kind': 'instance', 'id': 'i-1'})]:
            with self.subTest(path=path, body=body), self.assertRaises(AdminError):
                self.fake.admin(method, path, body)
