"""The Price List products the fake serves: on-demand prices of a few
instance types, gp3 storage, public IPv4 addresses and data transfer out, in
four regions, beside neighbours that a filter must tell apart (Windows,
dedicated hosts, reserved capacity, gp2, idle addresses, inbound transfer);
and CloudFront's data out and requests by edge location group, which name it
in their usage type ("US-", "EU-", "JP-"), beside its transfer to the origin
and plain-HTTP requests. Figures are in the range AWS charges; tests take them
as given."""

import hashlib

PUBLICATION = '2026-11-01T00:00:00Z'
VERSION = '20261101000000'
ON_DEMAND = 'JRTCKXETXF'
RESERVED = '4NA7Y494T4'

# region -> (location name, usage type prefix)
REGIONS = {
    'ap-northeast-2': ('Asia Pacific (Seoul)', 'APN2-'),
    'ap-northeast-3': ('Asia Pacific (Osaka)', 'APN3-'),
    'us-east-1': ('US East (N. Virginia)', 'USE1-'),
    'eu-west-1': ('EU (Ireland)', 'EU-'),
}

# Linux on-demand USD per hour: type -> region -> price
INSTANCES = {
    'c7g.large': {'ap-northeast-2': '0.0816000000', 'ap-northeast-3': '0.0848000000',
                  'us-east-1': '0.0725000000', 'eu-west-1': '0.0774000000'},
    't4g.micro': {'ap-northeast-2': '0.0104000000', 'ap-northeast-3': '0.0108000000',
                  'us-east-1': '0.0084000000', 'eu-west-1': '0.0092000000'},
    't3.micro': {'ap-northeast-2': '0.0130000000', 'ap-northeast-3': '0.0136000000',
                 'us-east-1': '0.0104000000', 'eu-west-1': '0.0114000000'},
    'm7g.large': {'ap-northeast-2': '0.1000000000', 'ap-northeast-3': '0.1040000000',
                  'us-east-1': '0.0816000000', 'eu-west-1': '0.0892000000'},
}
GP3_PER_GB_MONTH = {'ap-northeast-2': '0.0912000000', 'ap-northeast-3': '0.0960000000',
                    'us-east-1': '0.0800000000', 'eu-west-1': '0.0880000000'}
GP2_PER_GB_MONTH = {'ap-northeast-2': '0.1140000000', 'ap-northeast-3': '0.1200000000',
                    'us-east-1': '0.1000000000', 'eu-west-1': '0.1100000000'}
IPV4_PER_HOUR = '0.0050000000'
# Data transfer out to the internet: (begin GB, end GB, USD per GB), first
# tier first. us-east-1 keeps the free first gigabyte older lists show.
TRANSFER_OUT_TIERS = {
    'ap-northeast-2': [('0', '10240', '0.1260000000'), ('10240', '51200', '0.1220000000'),
                       ('51200', '153600', '0.1170000000'), ('153600', 'Inf', '0.1080000000')],
    'ap-northeast-3': [('0', '10240', '0.1140000000'), ('10240', '51200', '0.0890000000'),
                       ('51200', '153600', '0.0860000000'), ('153600', 'Inf', '0.0840000000')],
    'us-east-1': [('0', '1', '0.0000000000'), ('1', '10240', '0.0900000000'),
                  ('10240', '51200', '0.0850000000'), ('51200', '153600', '0.0700000000'),
                  ('153600', 'Inf', '0.0500000000')],
    'eu-west-1': [('0', '10240', '0.0900000000'), ('10240', '51200', '0.0850000000'),
                  ('51200', '153600', '0.0700000000'), ('153600', 'Inf', '0.0500000000')],
}


# CloudFront, per edge location group: (location, data out tiers, USD per
# HTTPS request). The first 10 TB tier is the one a personal server meets.
CLOUDFRONT_EDGES = {
    'US': ('United States', [('0', '10240', '0.0850000000'), ('10240', '51200', '0.0800000000'),
                             ('51200', '153600', '0.0600000000'), ('153600', 'Inf', '0.0400000000')],
           '0.0000010000'),
    'EU': ('Europe', [('0', '10240', '0.0850000000'), ('10240', '51200', '0.0800000000'),
                      ('51200', 'Inf', '0.0600000000')], '0.0000012000'),
    'JP': ('Japan', [('0', '10240', '0.1140000000'), ('10240', '51200', '0.0890000000'),
                     ('51200', 'Inf', '0.0860000000')], '0.0000012000'),
}


def _sku(*parts):
    return hashlib.sha256('/'.join(parts).encode()).hexdigest()[:16].upper()


def _terms(sku, unit, tiers, reserved=None):
    dimensions = {}
    for begin, end, usd in tiers:
        rate = f'{sku}.{ON_DEMAND}.{_sku(sku, begin)[:10]}'
        dimensions[rate] = {'unit': unit, 'endRange': end, 'description': f'{usd} USD per {unit}',
                            'appliesTo': [], 'rateCode': rate, 'beginRange': begin,
                            'pricePerUnit': {'USD': usd}}
    terms = {'OnDemand': {f'{sku}.{ON_DEMAND}': {
        'priceDimensions': dimensions, 'sku': sku, 'effectiveDate': PUBLICATION,
        'offerTermCode': ON_DEMAND, 'termAttributes': {}}}}
    if reserved:
        rate = f'{sku}.{RESERVED}.6YS6EN2CT7'
        terms['Reserved'] = {f'{sku}.{RESERVED}': {
            'priceDimensions': {rate: {'unit': unit, 'endRange': 'Inf', 'beginRange': '0',
                                       'description': 'reserved', 'appliesTo': [],
                                       'rateCode': rate, 'pricePerUnit': {'USD': reserved}}},
            'sku': sku, 'effectiveDate': PUBLICATION, 'offerTermCode': RESERVED,
            'termAttributes': {'LeaseContractLength': '1yr', 'OfferingClass': 'standard',
                               'PurchaseOption': 'No Upfront'}}}
    return terms


def _product(service, family, attributes, unit, tiers, reserved=None):
    sku = _sku(service, *sorted(f'{k}={v}' for k, v in attributes.items()))
    return {'product': {'productFamily': family, 'attributes': {**attributes,
                                                                'servicecode': service},
                        'sku': sku},
            'serviceCode': service, 'terms': _terms(sku, unit, tiers, reserved),
            'version': VERSION, 'publicationDate': PUBLICATION}


def _instances(region, location, prefix):
    for instance_type, prices in INSTANCES.items():
        usd = prices[region]
        variants = [
            ('Linux', 'Shared', 'Used', 'NA', usd),
            ('Windows', 'Shared', 'Used', 'NA', f'{float(usd) * 1.8:.10f}'),
            ('Linux', 'Dedicated', 'Used', 'NA', f'{float(usd) * 1.1:.10f}'),
            ('Linux', 'Shared', 'UnusedCapacityReservation', 'NA', usd),
            ('Linux', 'Shared', 'Used', 'SQL Web', f'{float(usd) + 0.0135:.10f}'),
        ]
        for system, tenancy, capacity, software, price in variants:
            yield _product('AmazonEC2', 'Compute Instance', {
                'regionCode': region, 'location': location, 'locationType': 'AWS Region',
                'instanceType': instance_type, 'operatingSystem': system, 'tenancy': tenancy,
                'capacitystatus': capacity, 'preInstalledSw': software,
                'licenseModel': 'No License required',
                'usagetype': f'{prefix}BoxUsage:{instance_type}', 'operation': 'RunInstances',
            }, 'Hrs', [('0', 'Inf', price)], reserved=f'{float(price) * 0.6:.10f}')


def _storage(region, location, prefix):
    for api_name, prices in (('gp3', GP3_PER_GB_MONTH), ('gp2', GP2_PER_GB_MONTH)):
        yield _product('AmazonEC2', 'Storage', {
            'regionCode': region, 'location': location, 'locationType': 'AWS Region',
            'volumeApiName': api_name, 'volumeType': 'General Purpose',
            'usagetype': f'{prefix}EBS:VolumeUsage.{api_name}',
        }, 'GB-Mo', [('0', 'Inf', prices[region])])


def _addresses(region, location, prefix):
    for use, description in (('InUseAddress', 'In-use'), ('IdleAddress', 'Idle')):
        yield _product('AmazonVPC', 'VPC Public IPv4 Address', {
            'regionCode': region, 'location': location, 'locationType': 'AWS Region',
            'group': 'VPCPublicIPv4Address',
            'groupDescription': f'Hourly charge for {description} Public IPv4 Addresses',
            'usagetype': f'{prefix}PublicIPv4:{use}',
        }, 'Hrs', [('0', 'Inf', IPV4_PER_HOUR)])


def _transfer(region, location, prefix):
    yield _product('AWSDataTransfer', 'Data Transfer', {
        'fromRegionCode': region, 'fromLocation': location, 'fromLocationType': 'AWS Region',
        'toLocation': 'External', 'toLocationType': 'Other', 'transferType': 'AWS Outbound',
        'usagetype': f'{prefix}DataTransfer-Out-Bytes',
    }, 'GB', TRANSFER_OUT_TIERS[region])
    yield _product('AWSDataTransfer', 'Data Transfer', {
        'fromRegionCode': '', 'fromLocation': 'External', 'fromLocationType': 'Other',
        'toRegionCode': region, 'toLocation': location, 'toLocationType': 'AWS Region',
        'transferType': 'AWS Inbound', 'usagetype': f'{prefix}DataTransfer-In-Bytes',
    }, 'GB', [('0', 'Inf', '0.0000000000')])
    yield _product('AWSDataTransfer', 'Data Transfer', {
        'fromRegionCode': region, 'fromLocation': location, 'fromLocationType': 'AWS Region',
        'toLocation': 'External', 'toLocationType': 'Other',
        'transferType': 'InterRegion Outbound', 'usagetype': f'{prefix}DataTransfer-Regional',
    }, 'GB', [('0', 'Inf', '0.0200000000')])


def _cloudfront():
    for edge, (location, tiers, https) in CLOUDFRONT_EDGES.items():
        place = {'location': location, 'locationType': 'Edge Location'}
        yield _product('AmazonCloudFront', 'Data Transfer', {
            **place, 'fromLocation': location, 'fromLocationType': 'Edge Location',
            'toLocation': 'External', 'toLocationType': 'Other',
            'transferType': 'CloudFront Outbound', 'usagetype': f'{edge}-DataTransfer-Out-Bytes',
        }, 'GB', tiers)
        yield _product('AmazonCloudFront', 'Data Transfer', {
            **place, 'fromLocation': location, 'fromLocationType': 'Edge Location',
            'toLocation': 'Other', 'toLocationType': 'Other',
            'transferType': 'CloudFront to Origin', 'usagetype': f'{edge}-DataTransfer-Out-OBytes',
        }, 'GB', [('0', 'Inf', '0.0200000000')])
        yield _product('AmazonCloudFront', 'Request', {
            **place, 'requestDescription': 'HTTPS-Requests',
            'usagetype': f'{edge}-Requests-Tier2-HTTPS',
        }, 'Requests', [('0', 'Inf', https)])
        yield _product('AmazonCloudFront', 'Request', {
            **place, 'requestDescription': 'HTTP-Requests', 'usagetype': f'{edge}-Requests-Tier1',
        }, 'Requests', [('0', 'Inf', f'{float(https) * 0.75:.10f}')])


def products():
    """Every product, in a fixed order."""
    found = []
    for region, (location, prefix) in REGIONS.items():
        for kind in (_instances, _storage, _addresses, _transfer):
            found.extend(kind(region, location, prefix))
    found.extend(_cloudfront())
    return found


PRODUCTS = products()
