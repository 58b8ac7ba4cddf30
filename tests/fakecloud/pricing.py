"""The AWS Price List Query API: GetProducts over the fake's price table,
each filter an exact match of a product attribute, answered a page at a
time with every product as a JSON document in a string."""

import json

import price_table
from errors import ApiError
from ops import operation

_SERVICES = {p['serviceCode'] for p in price_table.PRODUCTS}
# Where the Price List answers, for every account.
ENDPOINT_REGIONS = ('us-east-1', 'eu-central-1', 'ap-south-1')


def _fields(product):
    return {**product['product']['attributes'], 'ServiceCode': product['serviceCode'],
            'productFamily': product['product']['productFamily'],
            'sku': product['product']['sku']}


@operation('pricing', 'GetProducts')
def get_products(call, params):
    service = params['ServiceCode']
    if service not in _SERVICES:
        raise ApiError('NotFoundException', f'Service code {service} not found')
    if params.get('FormatVersion', 'aws_v1') != 'aws_v1':
        raise ApiError('InvalidParameterException', 'FormatVersion must be aws_v1')
    limit = params.get('MaxResults', 100)
    if not 1 <= limit <= 100:
        raise ApiError('InvalidParameterException', 'MaxResults must be between 1 and 100')
    filters = [(f['Field'], f['Value']) for f in params.get('Filters', [])]
    matching = [p for p in price_table.PRODUCTS if p['serviceCode'] == service
                and all(_fields(p).get(field) == value for field, value in filters)]
    start = 0
    if 'NextToken' in params:
        token = params['NextToken']
        if not token.startswith('page:') or not token[5:].isdigit():
            raise ApiError('InvalidNextTokenException', 'The next token is not valid')
        start = int(token[5:])
    page = matching[start:start + limit]
    answer = {'FormatVersion': 'aws_v1',
              'PriceList': [json.dumps(p, separators=(',', ':')) for p in page]}
    if start + limit < len(matching):
        answer['NextToken'] = f'page:{start + limit}'
    return answer
