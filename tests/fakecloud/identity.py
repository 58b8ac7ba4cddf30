"""STS (AssumeRole, GetCallerIdentity) and the IAM Identity Center portal."""

import datetime
import re

from errors import ApiError
from ops import operation

ROLE_ARN = re.compile(r'arn:aws[a-z-]*:iam::(?P<account>[0-9]{12}):role/(?:[\w+=,.@-]+/)*'
                      r'(?P<name>[\w+=,.@-]{1,64})\Z')
MAX_ROLE_SESSION = 3600


@operation('sts', 'AssumeRole')
def assume_role(call, params):
    arn, session = params['RoleArn'], params['RoleSessionName']
    match = ROLE_ARN.match(arn)
    if not match:
        raise ApiError('ValidationError', f'{arn} is invalid', 400)
    allowed = call.settings['assumable_roles']
    if allowed is not None and arn not in allowed:
        raise ApiError('AccessDenied', f'User: {call.caller.arn} is not authorized to '
                       f'perform: sts:AssumeRole on resource: {arn}', 403)
    duration = params.get('DurationSeconds', 3600)
    if duration > MAX_ROLE_SESSION:
        raise ApiError('ValidationError', 'The requested DurationSeconds exceeds the '
                       'MaxSessionDuration set for this role.', 400)
    assumed = (f'arn:aws:sts::{match["account"]}:assumed-role/{match["name"]}/{session}')
    credential = call.credentials.issue(
        assumed, call.now.replace(microsecond=0) + datetime.timedelta(seconds=duration))
    return {'Credentials': {'AccessKeyId': credential.access_key,
                            'SecretAccessKey': credential.secret_key,
                            'SessionToken': credential.session_token,
                            'Expiration': credential.expires_at},
            'AssumedRoleUser': {'AssumedRoleId': f'AROAFAKECLOUDROLE0001:{session}',
                                'Arn': assumed}}


@operation('sts', 'GetCallerIdentity')
def get_caller_identity(call, params):
    account = call.caller.arn.split(':')[4] or call.settings['account_id']
    return {'UserId': call.caller.access_key, 'Account': account, 'Arn': call.caller.arn}


@operation('sso', 'GetRoleCredentials')
def get_role_credentials(call, params):
    entries = [e for e in call.settings['sso'] if e['access_token'] == params['accessToken']]
    if not entries:
        raise ApiError('UnauthorizedException', 'Session token not found or invalid', 401)
    if not any(e['account_id'] == params['accountId'] and e['role_name'] == params['roleName']
               for e in entries):
        raise ApiError('ForbiddenException', 'No access', 403)
    credential = call.credentials.issue(
        f'arn:aws:sts::{params["accountId"]}:assumed-role/'
        f'AWSReservedSSO_{params["roleName"]}_fakecloud/sso-user',
        call.now.replace(microsecond=0) + datetime.timedelta(hours=1))
    return {'roleCredentials': {
        'accessKeyId': credential.access_key, 'secretAccessKey': credential.secret_key,
        'sessionToken': credential.session_token,
        'expiration': int(credential.expires_at.timestamp() * 1000)}}
