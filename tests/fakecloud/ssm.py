"""SSM Parameter Store reads."""

from errors import ApiError
from ops import operation


@operation('ssm', 'GetParameter')
def get_parameter(call, params):
    region = call.region
    parameter = region.parameters.get(params['Name'])
    if parameter is None:
        # SSM sends this error without a message.
        raise ApiError('ParameterNotFound', None)
    owner = '' if parameter.name.startswith('/aws/service/') else region.account_id
    return {'Parameter': {
        'Name': parameter.name, 'Type': parameter.type, 'Value': parameter.value,
        'Version': parameter.version, 'LastModifiedDate': parameter.modified,
        'ARN': f'arn:aws:ssm:{region.name}:{owner}:parameter{parameter.name}',
        'DataType': parameter.data_type}}
