"""The Price List as boto3 calls it: filters, pages, the documents' shape,
refusals and injected failures."""

import json
import unittest

from fakecase import FakeCase


def term_match(**fields):
    return [{'Type': 'TERM_MATCH', 'Field': k, 'Value': v} for k, v in fields.items()]


def on_demand_usd(document):
    [offer] = document['terms']['OnDemand'].values()
    return sorted((float(d['beginRange']), d['pricePerUnit']['USD'])
                  for d in offer['priceDimensions'].values())


class PricingTest(FakeCase):
    def pricing(self, **kwargs):
        return self.client('pricing', region='us-east-1', **kwargs)

    def products(self, service, **fields):
        answer = self.pricing().get_products(ServiceCode=service, FormatVersion='aws_v1',
                                             Filters=term_match(**fields), MaxResults=100)
        self.assertEqual(answer['FormatVersion'], 'aws_v1')
        return [json.loads(document) for document in answer['PriceList']]

    def test_filters_pick_one_product_of_each_kind(self):
        [instance] = self.products('AmazonEC2', regionCode='ap-northeast-2',
                                   instanceType='c7g.large', operatingSystem='Linux',
                                   tenancy='Shared', preInstalledSw='NA', capacitystatus='Used')
        self.assertEqual(instance['product']['attributes']['usagetype'], 'APN2-BoxUsage:c7g.large')
        self.assertEqual(on_demand_usd(instance), [(0.0, '0.0816000000')])
        self.assertIn('Reserved', instance['terms'])
        # Without the operating system and software filters, Windows and SQL
        # Server come along.
        self.assertEqual(len(self.products('AmazonEC2', regionCode='ap-northeast-2',
                                           instanceType='c7g.large', tenancy='Shared',
                                           capacitystatus='Used')), 3)
        [gp3] = self.products('AmazonEC2', regionCode='eu-west-1', productFamily='Storage',
                              volumeApiName='gp3')
        self.assertEqual(on_demand_usd(gp3), [(0.0, '0.0880000000')])
        addresses = self.products('AmazonVPC', regionCode='us-east-1',
                                  group='VPCPublicIPv4Address')
        self.assertEqual(sorted(a['product']['attributes']['usagetype'] for a in addresses),
                         ['USE1-PublicIPv4:IdleAddress', 'USE1-PublicIPv4:InUseAddress'])
        [out] = self.products('AWSDataTransfer', fromRegionCode='us-east-1',
                              toLocation='External', transferType='AWS Outbound')
        self.assertEqual(on_demand_usd(out)[:2], [(0.0, '0.0000000000'), (1.0, '0.0900000000')])
        self.assertEqual(self.products('AmazonEC2', regionCode='ap-northeast-2',
                                       instanceType='x9.nothing'), [])

    def test_cloudfront_by_edge_location_group(self):
        [out] = self.products('AmazonCloudFront', usagetype='US-DataTransfer-Out-Bytes')
        attributes = out['product']['attributes']
        self.assertEqual((attributes['transferType'], attributes['fromLocation']),
                         ('CloudFront Outbound', 'United States'))
        self.assertEqual(on_demand_usd(out)[0], (0.0, '0.0850000000'))
        [https] = self.products('AmazonCloudFront', usagetype='US-Requests-Tier2-HTTPS')
        self.assertEqual(on_demand_usd(https), [(0.0, '0.0000010000')])
        # Each group's data out, and the transfer to the origin beside it.
        self.assertEqual(len(self.products('AmazonCloudFront', productFamily='Data Transfer')), 6)

    def test_pages(self):
        client = self.pricing()
        first = client.get_products(ServiceCode='AmazonEC2', MaxResults=7,
                                    Filters=term_match(regionCode='us-east-1'))
        self.assertEqual(len(first['PriceList']), 7)
        rest = list(client.get_paginator('get_products').paginate(
            ServiceCode='AmazonEC2', Filters=term_match(regionCode='us-east-1'),
            PaginationConfig={'PageSize': 7}))
        documents = [d for page in rest for d in page['PriceList']]
        self.assertEqual(documents[:7], first['PriceList'])
        self.assertEqual(len(documents), len(set(documents)))
        self.assertNotIn('NextToken', rest[-1])
        with self.assertApiError('InvalidNextTokenException'):
            client.get_products(ServiceCode='AmazonEC2', NextToken='bogus')
        with self.assertApiError('NotFoundException'):
            client.get_products(ServiceCode='AmazonNothing')

    def test_answers_in_its_own_region_whatever_the_accounts(self):
        self.fake.configure(regions=['ap-northeast-2'])
        self.assertEqual(len(self.products('AmazonVPC', regionCode='ap-northeast-2')), 2)
        with self.assertApiError('SignatureDoesNotMatch'):
            self.client('ec2', region='us-east-1').describe_vpcs()
        self.assertNotIn('us-east-1', self.fake.state()['regions'])

    def test_refusal_and_injected_failure(self):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'deny': ['GetProducts']}])
        with self.assertApiError('AccessDeniedException'):
            self.pricing().get_products(ServiceCode='AmazonEC2')
        self.fake.reset()
        self.fake.fault('GetProducts', service='pricing', code='InternalErrorException',
                        status=500)
        with self.assertApiError('InternalErrorException', status=500):
            self.pricing().get_products(ServiceCode='AmazonEC2')
        [call] = self.fake.calls(operation='GetProducts')
        self.assertEqual((call['service'], call['region']), ('pricing', 'us-east-1'))


if __name__ == '__main__':
    unittest.main()
