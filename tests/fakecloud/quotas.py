"""Service Quotas: the applied value of a quota, from the `service_quotas` setting."""

from errors import ApiError
from ops import operation

_QUOTA_NAMES = {
    'L-1216C47A': 'Running On-Demand Standard (A, C, D, H, I, M, R, T, Z) instances',
    'L-DB2E81BA': 'Running On-Demand G and VT instances',
}
_SERVICE_NAMES = {'ec2': 'Amazon Elastic Compute Cloud (Amazon EC2)'}


@operation('servicequotas', 'GetServiceQuota')
def get_service_quota(call, params):
    service, code = params['ServiceCode'], params['QuotaCode']
    value = call.settings['service_quotas'].get(service, {}).get(code)
    if value is None:
        raise ApiError('NoSuchResourceException',
                       'The request failed because the specified service or quota does not '
                       'exist.')
    return {'Quota': {
        'ServiceCode': service, 'ServiceName': _SERVICE_NAMES.get(service, service),
        'QuotaArn': f'arn:aws:servicequotas:{call.region.name}:{call.settings["account_id"]}:'
                    f'{service}/{code}',
        'QuotaCode': code, 'QuotaName': _QUOTA_NAMES.get(code, code), 'Value': float(value),
        'Unit': 'None', 'Adjustable': True, 'GlobalQuota': False}}
