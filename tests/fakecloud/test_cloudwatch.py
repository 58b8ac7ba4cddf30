"""CloudWatch GetMetricStatistics, spoken as botocore's query serializer writes
it and read back by botocore's query parser."""

import datetime
import urllib.parse

import botocore.parsers
import botocore.serialize

import models
from fakecase import FakeCase

UTC = datetime.timezone.utc
MONTH = datetime.datetime(2026, 12, 1, tzinfo=UTC)


def at(day, hour=0):
    return (MONTH + datetime.timedelta(days=day - 1, hours=hour)).isoformat()


class GetMetricStatisticsTest(FakeCase):
    def ask(self, key=None, region=None, **params):
        operation = models.operation_model('monitoring', 'GetMetricStatistics')
        query = {'Namespace': 'AWS/EC2', 'MetricName': 'NetworkOut',
                 'Dimensions': [{'Name': 'InstanceId', 'Value': key}],
                 'StartTime': MONTH, 'EndTime': MONTH + datetime.timedelta(days=3),
                 'Period': 86400, 'Statistics': ['Sum'], **params}
        query = {k: v for k, v in query.items() if v is not None}
        body = botocore.serialize.QuerySerializer().serialize_to_request(query, operation)['body']
        status, headers, text = self.send(urllib.parse.urlencode(body), service='monitoring',
                                          **({'region': region} if region else {}))
        parsed = botocore.parsers.QueryParser().parse(
            {'status_code': status, 'headers': headers, 'body': text.encode()},
            operation.output_shape)
        return status, parsed

    def test_sums_each_period_of_the_range_only(self):
        instance = self.fake.seed('instance', tags={'ManagedBy': 'vorn'})['id']
        self.fake.update('instance', instance, network_out=[
            {'time': at(0, 23), 'bytes': 999},           # the month before: outside
            {'time': at(1, 1), 'bytes': 1000},
            {'time': at(1, 23), 'bytes': 2000},
            {'time': at(3, 12), 'bytes': 9_007_199_254_740_993},
            {'time': at(4, 0), 'bytes': 5},              # the end is not included
        ])
        status, answer = self.ask(instance)
        self.assertEqual(status, 200)
        points = sorted(answer['Datapoints'], key=lambda p: p['Timestamp'])
        self.assertEqual([(p['Timestamp'].isoformat(), p['Sum'], p['Unit']) for p in points], [
            ('2026-12-01T00:00:00+00:00', 3000.0, 'Bytes'),
            ('2026-12-03T00:00:00+00:00', 9_007_199_254_740_993.0, 'Bytes')])
        _, other = self.ask('i-00000000000000000')
        self.assertEqual(other['Datapoints'], [])

    def test_cpu_samples_one_a_minute_while_it_ran_kept_after_it_ends(self):
        instance = self.fake.seed('instance', tags={'ManagedBy': 'vorn'})['id']
        half_past_two = (MONTH + datetime.timedelta(hours=2, minutes=30)).isoformat()
        self.fake.update('instance', instance, runs=[
            {'start': at(1, 0), 'end': half_past_two}, {'start': at(2, 5), 'end': None}])
        self.client('ec2').terminate_instances(InstanceIds=[instance])
        _, answer = self.ask(instance, MetricName='CPUUtilization', Period=3600,
                             Statistics=['SampleCount'])
        counts = sorted((p['Timestamp'], p['SampleCount'], p['Unit'])
                        for p in answer['Datapoints'])
        ran = [(MONTH + datetime.timedelta(hours=h), n, 'Percent')
               for h, n in [(0, 60.0), (1, 60.0), (2, 30.0)]]
        # The second run lasts until the termination, now: past the range asked.
        self.assertEqual(counts[:3], ran)
        self.assertEqual(len(counts), 3 + 19 + 24)

    def test_cloudfront_metrics_in_us_east_1_under_region_global(self):
        self.fake.configure(regions=['ap-northeast-2', 'us-east-1'])
        ident = self.fake.seed('distribution', tags={'ManagedBy': 'vorn'})['id']
        self.fake.update('distribution', ident,
                         bytes_downloaded=[{'time': at(1, 1), 'bytes': 7_000_000_000},
                                           {'time': at(2, 1), 'bytes': 3}],
                         requests=[{'time': at(1, 2), 'count': 40}])
        global_ = [{'Name': 'DistributionId', 'Value': ident}, {'Name': 'Region', 'Value': 'Global'}]
        cases = [
            ('bytes', 'us-east-1', 'BytesDownloaded', global_, 7_000_000_003.0),
            ('requests', 'us-east-1', 'Requests', global_, 40.0),
            ('another region keeps none', 'ap-northeast-2', 'BytesDownloaded', global_, None),
            ('without Region=Global', 'us-east-1', 'BytesDownloaded', global_[:1], None),
        ]
        for name, region, metric, dimensions, total in cases:
            with self.subTest(name):
                status, answer = self.ask(Namespace='AWS/CloudFront', MetricName=metric,
                                          Dimensions=dimensions, region=region)
                self.assertEqual(status, 200)
                sums = [p['Sum'] for p in answer['Datapoints']]
                self.assertEqual(sum(sums) if sums else None, total)

    def test_refusals(self):
        cases = [
            ('period not a minute multiple', {'Period': 90}, 'InvalidParameterValue'),
            ('start after end', {'StartTime': MONTH + datetime.timedelta(days=4)},
             'InvalidParameterValue'),
            ('over 1,440 datapoints', {'Period': 60}, 'InvalidParameterCombination'),
            ('no statistic', {'Statistics': None}, 'MissingParameter'),
        ]
        for name, params, code in cases:
            with self.subTest(name):
                status, answer = self.ask('i-0', **params)
                self.assertEqual((status, answer['Error']['Code']), (400, code))

    def test_denied_as_the_query_protocol_denies(self):
        self.fake.configure(credentials=[{'access_key': self.key, 'secret_key': self.secret,
                                          'deny': ['GetMetricStatistics']}])
        status, answer = self.ask('i-0')
        self.assertEqual((status, answer['Error']['Code']), (403, 'AccessDenied'))
