"""CloudFront's REST-XML calls as boto3 makes them, and as a client botocore
would not be must not get through."""

import http.client
import urllib.parse

import botocore.auth
import botocore.awsrequest
import botocore.credentials

from fakecase import FakeCase

CACHING_DISABLED = '4135ea2d-6df8-44a3-9df3-4b5a84be39ad'
NAMESPACE = 'http://cloudfront.amazonaws.com/doc/2020-05-31/'


def config(reference='1a2b3c4d', origin='ec2-203-0-113-7.compute.amazonaws.com', **changes):
    value = {'CallerReference': reference,
             'Origins': {'Quantity': 1, 'Items': [{
                 'Id': 'box', 'DomainName': origin,
                 'CustomOriginConfig': {'HTTPPort': 8080, 'HTTPSPort': 443,
                                        'OriginProtocolPolicy': 'http-only'}}]},
             'DefaultCacheBehavior': {'TargetOriginId': 'box',
                                      'ViewerProtocolPolicy': 'https-only',
                                      'CachePolicyId': CACHING_DISABLED},
             'Comment': 'vorn-1a2b3c4d', 'Enabled': True}
    value.update(changes)
    return value


class CloudFrontCase(FakeCase):
    def setUp(self):
        super().setUp()
        self.cf = self.client('cloudfront', region='us-east-1')

    def create(self, tags=(('ManagedBy', 'vorn'),), **kwargs):
        return self.cf.create_distribution_with_tags(DistributionConfigWithTags={
            'DistributionConfig': config(**kwargs),
            'Tags': {'Items': [{'Key': k, 'Value': v} for k, v in tags]}})

    def later(self, seconds):
        self.fake.configure(clock_skew_seconds=seconds)
        self.cf = self.client('cloudfront', region='us-east-1')

    def raw(self, method, path, body=b'', headers=None, region='us-east-1'):
        """A request signed by botocore's signer and sent as is: (status, text)."""
        parts = urllib.parse.urlsplit(self.fake.url)
        request = botocore.awsrequest.AWSRequest(method=method, url=self.fake.url + path,
                                                 data=body, headers=headers or {})
        botocore.auth.SigV4Auth(botocore.credentials.Credentials(self.key, self.secret),
                                'cloudfront', region).add_auth(request)
        connection = http.client.HTTPConnection(parts.hostname, parts.port)
        try:
            connection.request(method, path, body=body, headers=dict(request.headers.items()))
            answer = connection.getresponse()
            return answer.status, answer.read().decode()
        finally:
            connection.close()


class LifeTest(CloudFrontCase):
    def test_changes_name_the_current_etag_and_deploy_in_time(self):
        self.fake.configure(latencies={'distribution_deploy': 300})
        created = self.create()
        self.assertEqual(created['ResponseMetadata']['HTTPStatusCode'], 201)
        ident, first = created['Distribution']['Id'], created['ETag']
        self.assertEqual(created['Distribution']['Status'], 'InProgress')
        self.assertRegex(created['Distribution']['DomainName'], r'\Ad[0-9a-f]{14}\.cloudfront\.net\Z')
        self.assertEqual(self.cf.get_distribution(Id=ident)['Distribution']['Status'],
                         'InProgress')
        self.later(301)
        self.assertEqual(self.cf.get_distribution(Id=ident)['Distribution']['Status'], 'Deployed')

        current = self.cf.get_distribution_config(Id=ident)
        self.assertEqual(current['ETag'], first)
        changed = current['DistributionConfig']
        changed['Enabled'] = False
        with self.assertApiError('InvalidIfMatchVersion', 400):
            self.cf.update_distribution(Id=ident, DistributionConfig=changed)
        with self.assertApiError('PreconditionFailed', 412):
            self.cf.update_distribution(Id=ident, IfMatch='ESTALE', DistributionConfig=changed)
        updated = self.cf.update_distribution(Id=ident, IfMatch=first, DistributionConfig=changed)
        self.assertNotEqual(updated['ETag'], first)
        self.assertEqual(updated['Distribution']['Status'], 'InProgress')
        with self.assertApiError('PreconditionFailed', 412):
            self.cf.delete_distribution(Id=ident, IfMatch=first)
        with self.assertApiError('DistributionNotDisabled', 409):  # the disable still deploys
            self.cf.delete_distribution(Id=ident, IfMatch=updated['ETag'])
        self.later(602)
        self.cf.delete_distribution(Id=ident, IfMatch=updated['ETag'])
        with self.assertApiError('NoSuchDistribution', 404):
            self.cf.get_distribution(Id=ident)

    def test_an_enabled_distribution_is_not_deleted(self):
        created = self.create()
        with self.assertApiError('DistributionNotDisabled', 409):
            self.cf.delete_distribution(Id=created['Distribution']['Id'], IfMatch=created['ETag'])
        with self.assertApiError('InvalidIfMatchVersion'):
            self.cf.delete_distribution(Id=created['Distribution']['Id'])

    def test_the_configuration_comes_back_with_cloudfronts_defaults(self):
        ident = self.create()['Distribution']['Id']
        answer = self.cf.get_distribution_config(Id=ident)['DistributionConfig']
        self.assertEqual(answer['Aliases'], {'Quantity': 0})
        self.assertEqual(answer['Origins']['Items'][0]['ConnectionAttempts'], 3)
        self.assertEqual(answer['ViewerCertificate']['CloudFrontDefaultCertificate'], True)
        self.assertEqual(answer['Comment'], 'vorn-1a2b3c4d')

    def test_caller_reference_makes_a_create_idempotent(self):
        first = self.create()
        again = self.create()
        self.assertEqual(again['Distribution']['Id'], first['Distribution']['Id'])
        with self.assertApiError('DistributionAlreadyExists', 409):
            self.create(origin='ec2-198-51-100-9.compute.amazonaws.com')
        self.assertEqual(self.cf.list_distributions()['DistributionList']['Quantity'], 1)
        with self.assertApiError('IllegalUpdate'):
            current = self.cf.get_distribution_config(Id=first['Distribution']['Id'])
            self.cf.update_distribution(Id=first['Distribution']['Id'], IfMatch=current['ETag'],
                                        DistributionConfig=config(reference='other'))


class ListingTest(CloudFrontCase):
    def test_pages_and_tags(self):
        made = [self.create(reference=f'r{i}', tags=[('N', str(i))])['Distribution']
                for i in range(3)]
        first = self.cf.list_distributions(MaxItems='2')['DistributionList']
        self.assertTrue(first['IsTruncated'])
        self.assertEqual([d['Id'] for d in first['Items']], [d['Id'] for d in made[:2]])
        rest = self.cf.list_distributions(Marker=first['NextMarker'])['DistributionList']
        self.assertFalse(rest['IsTruncated'])
        self.assertEqual([d['Id'] for d in rest['Items']], [made[2]['Id']])
        self.assertEqual(rest['Items'][0]['Comment'], 'vorn-1a2b3c4d')
        self.assertEqual(self.cf.list_tags_for_resource(Resource=made[1]['ARN'])['Tags'],
                         {'Items': [{'Key': 'N', 'Value': '1'}]})
        with self.assertApiError('NoSuchResource', 404):
            self.cf.list_tags_for_resource(
                Resource='arn:aws:cloudfront::123456789012:distribution/ENONE')

    def test_seeded_distributions_are_listed_as_deployed(self):
        seeded = self.fake.seed('distribution', comment='theirs', tags={'Owner': 'x'})
        listed = self.cf.list_distributions()['DistributionList']['Items']
        self.assertEqual([(d['Id'], d['Status'], d['Comment']) for d in listed],
                         [(seeded['id'], 'Deployed', 'theirs')])


class RefusalTest(CloudFrontCase):
    def test_configurations_cloudfront_refuses(self):
        origin = config()['Origins']
        cases = [
            ('InconsistentQuantities', {'Origins': {**origin, 'Quantity': 2}}),
            ('InvalidArgument', {'Origins': {'Quantity': 1, 'Items': [
                {**origin['Items'][0], 'DomainName': '203.0.113.7'}]}}),
            ('NoSuchCachePolicy', {'DefaultCacheBehavior': {
                **config()['DefaultCacheBehavior'], 'CachePolicyId': 'nope'}}),
            ('NoSuchOrigin', {'DefaultCacheBehavior': {
                **config()['DefaultCacheBehavior'], 'TargetOriginId': 'elsewhere'}}),
        ]
        for code, change in cases:
            with self.subTest(code), self.assertApiError(code):
                self.create(**change)

    def test_an_account_not_yet_verified(self):
        self.fake.configure(cloudfront_account_verified=False)
        with self.assertApiError('AccessDenied', 403) as caught:
            self.create()
        self.assertIn('Your account must be verified', caught.exception.response['Error']['Message'])

    def test_signed_for_the_global_endpoints_region_only(self):
        self.assertEqual(self.raw('GET', '/2020-05-31/distribution')[0], 200)
        status, text = self.raw('GET', '/2020-05-31/distribution', region='ap-northeast-2')
        self.assertEqual(status, 403)
        self.assertIn('<Code>SignatureDoesNotMatch</Code>', text)

    def test_a_denied_action(self):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'deny': ['DeleteDistribution']}])
        with self.assertApiError('AccessDenied', 403):
            self.cf.delete_distribution(Id='E1', IfMatch='E2')

    def test_what_botocore_would_not_send(self):
        good = ('<DistributionConfigWithTags xmlns="%s"><DistributionConfig><CallerReference>r'
                '</CallerReference><Origins><Quantity>1</Quantity><Items><Origin><Id>o</Id>'
                '<DomainName>o.example.com</DomainName><CustomOriginConfig><HTTPPort>80</HTTPPort>'
                '<HTTPSPort>443</HTTPSPort><OriginProtocolPolicy>http-only</OriginProtocolPolicy>'
                '</CustomOriginConfig></Origin></Items></Origins><DefaultCacheBehavior>'
                '<TargetOriginId>o</TargetOriginId><ViewerProtocolPolicy>allow-all'
                '</ViewerProtocolPolicy><CachePolicyId>%s</CachePolicyId></DefaultCacheBehavior>'
                '<Comment>c</Comment><Enabled>true</Enabled></DistributionConfig><Tags/>'
                '</DistributionConfigWithTags>') % (NAMESPACE, CACHING_DISABLED)
        path = '/2020-05-31/distribution?WithTags'
        cases = [
            (201, good),
            (400, good.replace('<Comment>', '<Unknown>x</Unknown><Comment>')),  # not in the model
            (201, good.replace('<Comment>c</Comment><Enabled>true</Enabled>',
                               '<Enabled>true</Enabled><Comment>c</Comment>')),  # any order
            (400, good.replace(f' xmlns="{NAMESPACE}"', '')),
            (400, good.replace('<CallerReference>r</CallerReference>', '')),  # required
            (400, good.replace('<DomainName>o.example.com</DomainName>',
                               '<DomainName>o.example.com</DomainName><Id>o2</Id>')),  # twice
        ]
        for status, body in cases:
            with self.subTest(body=body):
                self.fake.reset()
                answer, text = self.raw('POST', path, body.encode())
                self.assertEqual(answer, status, text)
                if status == 400:
                    self.assertIn('<Code>InvalidArgument</Code>', text)
        self.assertEqual(self.raw('POST', path)[0], 400)  # no body
        self.assertIn('<Code>InvalidAction</Code>', self.raw('GET', '/2020-05-31/nowhere')[1])
