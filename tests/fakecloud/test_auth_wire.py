"""Signatures and the wire checks: what a client must get right to be answered."""

import shutil
import subprocess
import xml.etree.ElementTree as ET

from fakecase import REGION, FakeCase

EC2_NS = '{http://ec2.amazonaws.com/doc/2016-11-15/}'
DESCRIBE_VPCS = 'Action=DescribeVpcs&Version=2016-11-15'


class SignatureTest(FakeCase):
    def cheap_call(self, service, client):
        if service == 'ec2':
            return client.describe_availability_zones()
        if service == 'ssm':
            return client.get_parameter(Name='/missing')
        return client.get_caller_identity()

    def test_good_signature_is_answered(self):
        zones = self.client('ec2').describe_availability_zones()['AvailabilityZones']
        self.assertEqual([z['ZoneName'] for z in zones],
                         [f'{REGION}a', f'{REGION}b', f'{REGION}c'])

    def test_wrong_secret_and_unknown_key_get_each_services_codes(self):
        cases = [  # service, unknown key, wrong secret
            ('ec2', ('AuthFailure', 401), ('SignatureDoesNotMatch', 403)),
            ('ssm', ('UnrecognizedClientException', 400), ('InvalidSignatureException', 400)),
            ('sts', ('InvalidClientTokenId', 403), ('SignatureDoesNotMatch', 403)),
        ]
        for service, unknown, wrong in cases:
            with self.subTest(service=service):
                with self.assertApiError(*unknown):
                    self.cheap_call(service, self.client(service, key='AKIAUNKNOWN000000000'))
                with self.assertApiError(*wrong):
                    self.cheap_call(service, self.client(service, secret='not-the-secret'))

    def test_curl_signed_requests_are_accepted(self):
        # curl has its own SigV4 code, and it signs Expect, which botocore never does.
        if shutil.which('curl') is None:
            self.skipTest('curl is not installed')
        for extra in ([], ['-H', 'Expect: 100-continue'], ['-H', 'Transfer-Encoding: chunked']):
            with self.subTest(extra=extra):
                answer = subprocess.run(
                    ['curl', '-sS', '--aws-sigv4', f'aws:amz:{REGION}:ec2',
                     '--user', f'{self.key}:{self.secret}',
                     '-H', 'Content-Type: application/x-www-form-urlencoded', *extra,
                     '--data', DESCRIBE_VPCS, '-w', '\n%{http_code}', self.fake.url + '/'],
                    capture_output=True, text=True, check=True)
                self.assertEqual(answer.stdout.rsplit('\n', 1)[-1], '200', answer.stdout)

    def test_body_changed_after_signing_is_refused(self):
        def tamper(request):
            request.data = request.data.replace(b'DescribeVpcs', b'DescribeImages')
        status, _, text = self.send(DESCRIBE_VPCS, after_signing=tamper)
        self.assertEqual(status, 403)
        self.assertIn('<Code>SignatureDoesNotMatch</Code>', text)

    def test_scope_must_name_a_served_region_and_the_right_service(self):
        with self.assertApiError('SignatureDoesNotMatch'):
            self.client('ec2', region='sa-east-1').describe_vpcs()
        status, _, text = self.send(DESCRIBE_VPCS, service='ssm')
        self.assertEqual(status, 403)
        self.assertIn('scoped to correct service', text)

    def test_unsigned_request_is_refused(self):
        def strip(request):
            del request.headers['Authorization']
        status, _, text = self.send(DESCRIBE_VPCS, after_signing=strip)
        self.assertEqual(status, 401)
        self.assertIn('<Code>MissingAuthenticationToken</Code>', text)

    def test_clock_skew_beyond_fifteen_minutes_expires_the_request(self):
        self.fake.configure(clock_skew_seconds=16 * 60)
        with self.assertApiError('RequestExpired', 400) as caught:
            self.client('ec2').describe_vpcs()
        # The Date header carries the fake's clock so a client can correct itself.
        self.assertIn('date', caught.exception.response['ResponseMetadata']['HTTPHeaders'])
        self.fake.configure(clock_skew_seconds=14 * 60)
        self.client('ec2').describe_vpcs()

    def test_denied_operation_and_region_not_enabled(self):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'deny': ['RunInstances', 'GetParameter']}],
                            opt_in_required_regions=['us-east-1'])
        with self.assertApiError('UnauthorizedOperation', 403):
            self.client('ec2').run_instances(ImageId='ami-0123456789abcdef0',
                                             MinCount=1, MaxCount=1)
        with self.assertApiError('AccessDeniedException'):
            self.client('ssm').get_parameter(Name='/x')
        self.client('ec2').describe_vpcs()
        with self.assertApiError('OptInRequired', 401):
            self.client('ec2', region='us-east-1').describe_availability_zones()


class WireTest(FakeCase):
    def assertRefused(self, body, code, status=400):
        got_status, _, text = self.send(body)
        root = ET.fromstring(text)
        self.assertEqual((got_status, root.findtext('Errors/Error/Code')), (status, code), text)
        return root

    def test_forms_botocore_would_not_send_are_refused(self):
        cases = [
            ('unknown parameter', DESCRIBE_VPCS + '&Colour=blue', 'UnknownParameter'),
            ('query-style list', DESCRIBE_VPCS + '&Filter.member.1.Name=is-default'
             '&Filter.member.1.Value.member.1=true', 'InvalidParameterValue'),
            ('list gap', 'Action=DescribeInstances&Version=2016-11-15&InstanceId.2=i-12345678',
             'InvalidParameterValue'),
            ('boolean spelling', 'Action=DescribeVpcs&Version=2016-11-15&DryRun=True',
             'InvalidParameterValue'),
            ('integer with a leading zero', 'Action=DescribeInstances&Version=2016-11-15'
             '&MaxResults=010', 'InvalidParameterValue'),
            ('value outside the enum', 'Action=CreateKeyPair&Version=2016-11-15'
             '&KeyName=k&KeyType=dsa', 'InvalidParameterValue'),
            ('member name instead of its query name', 'Action=CreateSecurityGroup'
             '&Version=2016-11-15&GroupName=g&Description=d', 'UnknownParameter'),
            ('required member missing', 'Action=CreateSecurityGroup&Version=2016-11-15'
             '&GroupName=g', 'MissingParameter'),
            ('unknown action', 'Action=LaunchRocket&Version=2016-11-15', 'InvalidAction'),
            ('repeated key', DESCRIBE_VPCS + '&VpcId.1=vpc-12345678&VpcId.1=vpc-12345678',
             'MalformedQueryString'),
        ]
        for name, body, code in cases:
            with self.subTest(name):
                self.assertRefused(body, code)

    def test_error_document_has_the_ec2_shape(self):
        root = self.assertRefused(DESCRIBE_VPCS + '&Colour=blue', 'UnknownParameter')
        self.assertEqual(root.tag, 'Response')
        self.assertIn('Colour', root.findtext('Errors/Error/Message'))
        self.assertTrue(root.findtext('RequestID'))

    def test_hand_written_form_in_any_order_is_accepted_and_answered_in_ec2_xml(self):
        body = ('Filter.1.Value.1=true&Version=2016-11-15&Filter.1.Name=is-default'
                '&Action=DescribeVpcs')
        status, headers, text = self.send(body)
        self.assertEqual(status, 200, text)
        root = ET.fromstring(text)
        self.assertEqual(root.tag, f'{EC2_NS}DescribeVpcsResponse')
        self.assertEqual(root[0].tag, f'{EC2_NS}requestId')
        items = root.findall(f'{EC2_NS}vpcSet/{EC2_NS}item')
        self.assertEqual([i.findtext(f'{EC2_NS}isDefault') for i in items], ['true'])

    def test_plus_in_a_value_must_be_percent_encoded(self):
        # A raw "+" is a space in form encoding, exactly as EC2 reads it.
        self.client('ec2').create_security_group(GroupName='g', Description='d')
        group = self.fake.region_state()['security_groups'][-1]
        body = (f'Action=AuthorizeSecurityGroupIngress&Version=2016-11-15&GroupId={group["id"]}'
                '&IpPermissions.1.IpProtocol=tcp&IpPermissions.1.FromPort=443'
                '&IpPermissions.1.ToPort=443&IpPermissions.1.IpRanges.1.CidrIp=0.0.0.0/0'
                '&IpPermissions.1.IpRanges.1.Description=VLESS+%2B+REALITY')
        status, _, text = self.send(body)
        self.assertEqual(status, 200, text)
        rules = self.fake.region_state()['security_groups'][-1]['ingress']
        self.assertEqual(rules[0]['description'], 'VLESS + REALITY')

    def test_ssm_json_checks(self):
        def send_json(body, content_type='application/x-amz-json-1.1'):
            return self.send(body, service='ssm', headers={
                'X-Amz-Target': 'AmazonSSM.GetParameter', 'Content-Type': content_type})
        status, headers, text = send_json('{"Name": "/x", "Colour": 1}')
        self.assertEqual((status, '"__type": "ValidationException"' in text), (400, True), text)
        status, _, text = send_json('{"Name": 5}')
        self.assertIn('ValidationException', text)
        status, _, text = send_json('{"Name": "/x"}', content_type='application/json')
        self.assertIn('SerializationException', text)
        status, headers, text = send_json('{"Name": "/x"}')
        self.assertEqual((status, text), (400, '{"__type": "ParameterNotFound"}'))
        self.assertIn('x-amzn-RequestId', headers)
