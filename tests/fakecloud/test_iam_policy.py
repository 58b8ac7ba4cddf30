"""An IAM identity policy on a key: the evaluation rules, and EC2's split of
one call into an authorisation per resource."""

import unittest

import iam
from fakecase import FakeCase

TAGGED = {'aws:RequestTag/ManagedBy': 'vorn', 'aws:TagKeys': ['ManagedBy']}


def policy(*statements):
    return {'Version': '2012-10-17',
            'Statement': [{'Effect': 'Allow', **s} for s in statements]}


class Evaluation(unittest.TestCase):
    def test_rules(self):
        any_run = {'Action': 'ec2:runinstances', 'Resource': 'arn:aws:ec2:*:*:instance/*'}
        tag = {'StringEquals': {'aws:RequestTag/ManagedBy': 'vorn'}}
        only_keys = {'ForAllValues:StringEquals': {'aws:TagKeys': ['ManagedBy', 'Name']}}
        instance = 'arn:aws:ec2:r:1:instance/*'
        # (case, statements, resource, context, allowed)
        cases = [
            ('action case-insensitive, resource glob', [any_run], instance, {}, True),
            ('another resource type', [any_run], 'arn:aws:ec2:r:1:volume/*', {}, False),
            ('no statement: implicit deny', [], instance, {}, False),
            ('tag present', [{**any_run, 'Condition': tag}], instance, TAGGED, True),
            ('tag absent', [{**any_run, 'Condition': tag}], instance, {}, False),
            ('tag value differs', [{**any_run, 'Condition': tag}], instance,
             {'aws:RequestTag/ManagedBy': 'other'}, False),
            ('condition key case-insensitive', [{**any_run, 'Condition': {
                'StringEquals': {'AWS:requesttag/ManagedBy': 'vorn'}}}], instance, TAGGED, True),
            ('a key outside the set', [{**any_run, 'Condition': only_keys}], instance,
             {'aws:TagKeys': ['ManagedBy', 'Owner']}, False),
            ('ForAllValues over no keys', [{**any_run, 'Condition': only_keys}], instance, {},
             True),
            ('IfExists without the key', [{**any_run, 'Condition': {
                'StringEqualsIfExists': {'ec2:InstanceType': 't3.micro'}}}], instance, {}, True),
            ('Null', [{**any_run, 'Condition': {'Null': {'aws:ResourceTag/ManagedBy': 'true'}}}],
             instance, {'aws:ResourceTag/ManagedBy': 'vorn'}, False),
            ('explicit deny wins', [any_run, {**any_run, 'Effect': 'Deny'}], instance, {}, False),
        ]
        for name, statements, resource, context, allowed in cases:
            with self.subTest(name):
                document = policy(*statements)
                iam.check_policy(document)
                self.assertEqual(iam.allows(document, 'ec2:RunInstances', resource, context),
                                 allowed)

    def test_what_it_cannot_evaluate_is_refused(self):
        for statement in [{'NotAction': 'ec2:*', 'Resource': '*'},
                          {'Action': '*', 'Resource': '*',
                           'Condition': {'DateGreaterThan': {'aws:CurrentTime': '2020'}}},
                          {'Action': '*', 'Resource': '*', 'Effect': 'Maybe'}]:
            with self.subTest(statement), self.assertRaises(ValueError):
                iam.check_policy(policy(statement))


class OnTheWire(FakeCase):
    """RunInstances is authorised resource by resource: every one must pass."""

    def attach(self, document):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'policy': document}])

    def test_run_instances(self):
        world = self.fake.region_state()
        subnet = next(s['id'] for s in world['subnets'])
        image = world['images'][0]['id']
        ours = [{'ResourceType': t, 'Tags': [{'Key': 'ManagedBy', 'Value': 'vorn'}]}
                for t in ('instance', 'volume', 'network-interface')]
        created = {'StringEquals': {'aws:RequestTag/ManagedBy': 'vorn'}}
        self.attach(policy(
            {'Action': 'ec2:RunInstances', 'Condition': created, 'Resource': [
                'arn:aws:ec2:*:*:instance/*', 'arn:aws:ec2:*:*:volume/*',
                'arn:aws:ec2:*:*:network-interface/*']},
            {'Action': 'ec2:RunInstances', 'Resource': [
                'arn:aws:ec2:*:*:subnet/*', 'arn:aws:ec2:*:*:security-group/*',
                'arn:aws:ec2:*::image/*']},
            {'Action': 'ec2:CreateTags', 'Resource': '*',
             'Condition': {'StringEquals': {'ec2:CreateAction': 'RunInstances'}}}))
        ec2 = self.client('ec2')

        def run(tags, **interface):
            return ec2.run_instances(
                ImageId=image, InstanceType='t3.micro', MinCount=1, MaxCount=1, DryRun=True,
                TagSpecifications=tags,
                NetworkInterfaces=[{'DeviceIndex': 0, **(interface or {'SubnetId': subnet})}])

        with self.assertApiError('DryRunOperation'):
            run(ours)
        with self.subTest('an untagged interface'), self.assertApiError('UnauthorizedOperation'):
            run(ours[:2])
        other = self.fake.seed('instance')['id']
        with self.subTest('an existing interface'), self.assertApiError('UnauthorizedOperation'):
            run(ours, NetworkInterfaceId='eni-' + other[2:])
        self.fake.seed('key_pair', name='theirs')
        with self.subTest('a key pair no statement names'), \
                self.assertApiError('UnauthorizedOperation'):
            ec2.run_instances(ImageId=image, InstanceType='t3.micro', MinCount=1, MaxCount=1,
                              DryRun=True, KeyName='theirs', TagSpecifications=ours,
                              NetworkInterfaces=[{'DeviceIndex': 0, 'SubnetId': subnet}])

    def test_create_tags_on_an_existing_instance(self):
        ours = self.fake.seed('instance', tags={'ManagedBy': 'vorn'})['id']
        theirs = self.fake.seed('instance')['id']
        self.attach(policy({'Action': 'ec2:CreateTags', 'Resource': 'arn:aws:ec2:*:*:instance/*',
                            'Condition': {
                                'StringEquals': {'aws:ResourceTag/ManagedBy': 'vorn'},
                                'ForAllValues:StringEquals': {'aws:TagKeys': ['VornCdnDomain']}}}))
        ec2 = self.client('ec2')
        domain = [{'Key': 'VornCdnDomain', 'Value': 'd1.cloudfront.net'}]
        ec2.create_tags(Resources=[ours], Tags=domain)
        for case, resources, added in [('another tag key', [ours], [{'Key': 'Owner', 'Value': 'x'}]),
                                       ('an instance not ours', [ours, theirs], domain)]:
            with self.subTest(case), self.assertApiError('UnauthorizedOperation'):
                ec2.create_tags(Resources=resources, Tags=added)

    def test_reads_and_other_services(self):
        self.attach(policy({'Action': 'ec2:Describe*', 'Resource': '*'}))
        self.client('ec2').describe_vpcs()
        self.client('sts').get_caller_identity()  # never governed
        with self.assertApiError('AccessDeniedException'):
            self.client('ssm').get_parameter(Name='/aws/service/canonical/ubuntu/server/24.04/'
                                                  'stable/current/arm64/hvm/ebs-gp3/ami-id')

    def test_cloudfront_by_its_tags(self):
        ours = {'StringEquals': {'aws:ResourceTag/ManagedBy': 'vorn'}}
        self.attach(policy(
            {'Action': ['cloudfront:CreateDistribution', 'cloudfront:TagResource'],
             'Resource': 'arn:aws:cloudfront::*:distribution/*',
             'Condition': {'StringEquals': {'aws:RequestTag/ManagedBy': 'vorn'}}},
            {'Action': ['cloudfront:GetDistribution', 'cloudfront:DeleteDistribution',
                        'cloudfront:ListTagsForResource'],
             'Resource': 'arn:aws:cloudfront::*:distribution/*', 'Condition': ours},
            {'Action': 'cloudfront:ListDistributions', 'Resource': '*'}))
        cf = self.client('cloudfront', region='us-east-1')

        def create(tags):
            return cf.create_distribution_with_tags(DistributionConfigWithTags={
                'DistributionConfig': {
                    'CallerReference': str(tags), 'Comment': '', 'Enabled': True,
                    'Origins': {'Quantity': 1, 'Items': [{
                        'Id': 'o', 'DomainName': 'o.example.com',
                        'CustomOriginConfig': {'HTTPPort': 80, 'HTTPSPort': 443,
                                               'OriginProtocolPolicy': 'http-only'}}]},
                    'DefaultCacheBehavior': {
                        'TargetOriginId': 'o', 'ViewerProtocolPolicy': 'https-only',
                        'CachePolicyId': '4135ea2d-6df8-44a3-9df3-4b5a84be39ad'}},
                'Tags': {'Items': [{'Key': k, 'Value': v} for k, v in tags.items()]}})

        made = create({'ManagedBy': 'vorn'})['Distribution']
        with self.subTest('created untagged'), self.assertApiError('AccessDenied', 403):
            create({'Owner': 'someone'})
        theirs = self.fake.seed('distribution', tags={'ManagedBy': 'someone'})
        cf.get_distribution(Id=made['Id'])
        cf.list_tags_for_resource(Resource=made['ARN'])
        with self.subTest('a stale version: refused by CloudFront, not IAM'), \
                self.assertApiError('PreconditionFailed'):
            cf.delete_distribution(Id=made['Id'], IfMatch='E1')
        for call in (lambda: cf.get_distribution(Id=theirs['id']),
                     lambda: cf.list_tags_for_resource(Resource=theirs['arn']),
                     lambda: cf.delete_distribution(Id=theirs['id'], IfMatch='E1'),
                     lambda: cf.get_distribution_config(Id=made['Id'])):  # no statement
            with self.subTest(), self.assertApiError('AccessDenied', 403):
                call()
        self.assertEqual(len(cf.list_distributions()['DistributionList']['Items']), 2)


if __name__ == '__main__':
    unittest.main()
