"""EC2's dry runs against a policy with tag conditions, and Service Quotas."""

import base64
import json

from fakecase import FakeCase

TAGGED = [{'ResourceType': 'key-pair', 'Tags': [{'Key': 'ManagedBy', 'Value': 'vorn'}]}]
ONLY_OURS = {'aws:RequestTag/ManagedBy': 'vorn'}


class DryRunTest(FakeCase):
    def deny(self, *rules):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'deny': list(rules)}])

    def test_dry_run_answers_as_ec2_and_changes_nothing(self):
        ec2 = self.client('ec2')
        with self.assertApiError('DryRunOperation', 412):
            ec2.create_key_pair(KeyName='k', TagSpecifications=TAGGED, DryRun=True)
        self.assertEqual(self.fake.region_state()['key_pairs'], [])
        with self.assertApiError('InvalidInstanceID.NotFound'):
            ec2.terminate_instances(InstanceIds=['i-0123456789abcdef0'], DryRun=True)

    def test_denied_action_carries_an_encoded_message(self):
        self.deny('CreateKeyPair')
        with self.assertApiError('UnauthorizedOperation', 403) as caught:
            self.client('ec2').create_key_pair(KeyName='k', DryRun=True)
        message = caught.exception.response['Error']['Message']
        token = message.split('Encoded authorization failure message: ')[1]
        decision = json.loads(base64.urlsafe_b64decode(token + '=' * (-len(token) % 4)))
        self.assertEqual(decision['context']['action'], 'ec2:CreateKeyPair')

    def test_tag_conditions(self):
        self.deny({'action': 'CreateKeyPair', 'unless': ONLY_OURS},
                  {'action': 'TerminateInstances',
                   'unless': {'aws:ResourceTag/ManagedBy': 'vorn'}})
        ours = self.fake.seed('instance', tags={'ManagedBy': 'vorn'})['id']
        theirs = self.fake.seed('instance')['id']
        ec2 = self.client('ec2')
        cases = [
            ('untagged request', lambda: ec2.create_key_pair(KeyName='k', DryRun=True),
             'UnauthorizedOperation'),
            ('tagged request', lambda: ec2.create_key_pair(
                KeyName='k', TagSpecifications=TAGGED, DryRun=True), 'DryRunOperation'),
            ('tagged resource', lambda: ec2.terminate_instances(
                InstanceIds=[ours], DryRun=True), 'DryRunOperation'),
            ('untagged resource', lambda: ec2.terminate_instances(
                InstanceIds=[ours, theirs], DryRun=True), 'UnauthorizedOperation'),
        ]
        for name, call, code in cases:
            with self.subTest(name), self.assertApiError(code):
                call()

    def test_rules_the_fake_cannot_evaluate_are_refused(self):
        from fakecloud import AdminError
        with self.assertRaises(AdminError):
            self.deny({'action': 'RunInstances', 'unless': {'ec2:InstanceType': 't3.micro'}})


class QuotaTest(FakeCase):
    def test_applied_value_and_unknown_code(self):
        quotas = self.client('service-quotas')
        self.fake.configure(service_quotas={'ec2': {'L-1216C47A': 8}})
        quota = quotas.get_service_quota(ServiceCode='ec2', QuotaCode='L-1216C47A')['Quota']
        self.assertEqual(quota['Value'], 8.0)
        with self.assertApiError('NoSuchResourceException'):
            quotas.get_service_quota(ServiceCode='ec2', QuotaCode='L-DB2E81BA')

    def test_refusals_speak_json(self):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'deny': ['GetServiceQuota']}])
        with self.assertApiError('AccessDeniedException'):
            self.client('service-quotas').get_service_quota(ServiceCode='ec2',
                                                            QuotaCode='L-1216C47A')
