"""The five wire protocols: which service a request is for, its operation and
parameters (checked against the model), and the answers in each one's shape."""

import datetime
import json
import re

import botocore.serialize

import checks
import models
import querywire
import restwire
import xmlout
from errors import ApiError, param_error

_SCOPE_SERVICE = re.compile(r'Credential=[^/]+/[0-9]{8}/[^/]+/([^/]+)/')
_FORM_TYPE = 'application/x-www-form-urlencoded'
_JSON_SERVICES = ('ssm', 'servicequotas', 'pricing')


def classify(request):
    """'ec2', 'sts', 'monitoring', 'ssm', 'servicequotas', 'pricing', 'cloudfront', 'sso', or None
    when the request names no service."""
    if request.method == 'GET' and request.path == '/federation/credentials':
        return 'sso'
    target = request.headers.get('X-Amz-Target', '')
    for service in _JSON_SERVICES:
        if target.startswith(PROTOCOLS[service].target_prefix() + '.'):
            return service
    try:
        version = request.form().get('Version')
    except ApiError:
        version = None
    for service in ('ec2', 'sts', 'monitoring'):
        if version == models.API_VERSIONS[service]:
            return service
    scope = _SCOPE_SERVICE.search(request.headers.get('Authorization', ''))
    if scope and scope.group(1) in ('ec2', 'sts', 'monitoring', 'cloudfront', *_JSON_SERVICES):
        return scope.group(1)
    return None


def _json_value(value):
    if isinstance(value, datetime.datetime):
        return value.timestamp()
    raise TypeError(f'cannot write {type(value)} as JSON')


class QueryProtocol:
    """EC2, STS and CloudWatch: form parameters in, XML out."""

    def __init__(self, service):
        self.service = service

    def operation_name(self, request):
        try:
            return request.form().get('Action')
        except ApiError:
            return None

    def parse(self, request):
        if request.method == 'POST':
            content_type = request.headers.get('Content-Type', '')
            if content_type.split(';')[0].strip().lower() != _FORM_TYPE or request.query:
                raise param_error(self.service, 'invalid',
                                  f'a POST must carry its parameters as {_FORM_TYPE}')
        flat = request.form()
        version = flat.get('Version')
        if version != models.API_VERSIONS[self.service]:
            raise param_error(self.service, 'missing' if version is None else 'invalid',
                              f'The request must contain the parameter Version='
                              f'{models.API_VERSIONS[self.service]}')
        action = flat.get('Action')
        if not action:
            raise param_error(self.service, 'missing',
                              'The request must contain the parameter Action')
        operation = models.operation_model(self.service, action)
        if operation is None:
            raise param_error(self.service, 'action',
                              f'The action {action} is not valid for this web service.')
        params = querywire.decode(self.service, operation, flat)
        checks.validate(self.service, operation.input_shape, params)
        querywire.check_roundtrip(self.service, operation, params, flat)
        return operation, params

    def render(self, operation, result, request_id):
        if self.service == 'ec2':
            return 200, {'Content-Type': 'text/xml;charset=UTF-8'}, \
                xmlout.ec2_response(operation, result, request_id)
        return 200, {'Content-Type': 'text/xml', 'x-amzn-RequestId': request_id}, \
            xmlout.query_response(operation, result, request_id)

    def error(self, error, request_id):
        if self.service == 'ec2':
            return error.status, {'Content-Type': 'text/xml;charset=UTF-8'}, \
                xmlout.ec2_error(error.code, error.message or '', request_id)
        namespace = models.service_model(self.service).metadata['xmlNamespace']
        return error.status, {'Content-Type': 'text/xml', 'x-amzn-RequestId': request_id}, \
            xmlout.query_error(namespace, error.code, error.message or '', request_id,
                               sender=error.status < 500)


class JsonProtocol:
    """SSM, Service Quotas and the Price List: AWS JSON 1.1 with the operation
    in X-Amz-Target."""

    content_type = 'application/x-amz-json-1.1'

    def __init__(self, service):
        self.service = service

    def target_prefix(self):
        return models.service_model(self.service).metadata['targetPrefix']

    def operation_name(self, request):
        return request.headers.get('X-Amz-Target', '').partition('.')[2] or None

    def parse(self, request):
        prefix = self.target_prefix() + '.'
        target = request.headers.get('X-Amz-Target', '')
        operation = models.operation_model(self.service, target[len(prefix):]) \
            if target.startswith(prefix) else None
        if operation is None:
            raise ApiError('UnknownOperationException', f'Unknown operation {target}')
        if request.method != 'POST' or \
                request.headers.get('Content-Type', '').split(';')[0] != self.content_type:
            raise ApiError('SerializationException',
                           f'expected a POST of {self.content_type}')
        params = checks.decode_json(self.service, request.body)
        checks.validate(self.service, operation.input_shape, params)
        checks.check_json_roundtrip(self.service, operation, params)
        return operation, params

    def render(self, operation, result, request_id):
        return 200, {'Content-Type': self.content_type, 'x-amzn-RequestId': request_id}, \
            json.dumps(result, default=_json_value)

    def error(self, error, request_id):
        body = {'__type': error.code}
        if error.message is not None:
            body['message'] = error.message
        return error.status, {'Content-Type': self.content_type,
                              'x-amzn-RequestId': request_id}, json.dumps(body)


class RestXmlProtocol:
    """CloudFront: the operation in the method and path, XML documents both ways."""

    def __init__(self, service):
        self.service = service

    def operation_name(self, request):
        found = restwire.find_operation(self.service, request.method, request.path,
                                        dict(request.query_pairs))
        return found[0].name if found else None

    def parse(self, request):
        return restwire.decode(self.service, request)

    def render(self, operation, result, request_id):
        return restwire.render(operation, result, request_id)

    def error(self, error, request_id):
        return restwire.error(self.service, error, request_id)


class PortalProtocol:
    """The IAM Identity Center portal: REST-JSON, unsigned, bearer token header."""

    service = 'sso'

    def operation_name(self, request):
        return 'GetRoleCredentials'

    def parse(self, request):
        operation = models.operation_model('sso', 'GetRoleCredentials')
        shape = operation.input_shape
        query = {}
        for key, value in request.query_pairs:
            if key in query:
                raise param_error('sso', 'invalid', f'query parameter {key} is repeated')
            query[key] = value
        params, used = {}, set()
        for name, member in shape.members.items():
            wire = member.serialization['name']
            if member.serialization.get('location') == 'querystring' and wire in query:
                params[name] = query[wire]
                used.add(wire)
            elif member.serialization.get('location') == 'header' and wire in request.headers:
                params[name] = request.headers[wire]
        if set(query) - used:
            raise param_error('sso', 'unknown',
                              f'unknown query parameters {sorted(set(query) - used)}')
        checks.validate('sso', shape, params)
        again = botocore.serialize.RestJSONSerializer().serialize_to_request(params, operation)
        if again['query_string'] != query or again['url_path'] != request.path:
            raise param_error('sso', 'invalid', 'request differs from the model serialization')
        return operation, params

    def render(self, operation, result, request_id):
        return 200, {'Content-Type': 'application/json', 'x-amzn-RequestId': request_id}, \
            json.dumps(result)

    def error(self, error, request_id):
        kind = f'{error.code}:http://internal.amazon.com/coral/com.amazonaws.switchboard.portal/'
        return error.status, {'Content-Type': 'application/json', 'x-amzn-RequestId': request_id,
                              'x-amzn-ErrorType': kind}, \
            json.dumps({'message': error.message or ''})


PROTOCOLS = {'ec2': QueryProtocol('ec2'), 'sts': QueryProtocol('sts'),
             'monitoring': QueryProtocol('monitoring'),
             'ssm': JsonProtocol('ssm'), 'servicequotas': JsonProtocol('servicequotas'),
             'pricing': JsonProtocol('pricing'), 'cloudfront': RestXmlProtocol('cloudfront'),
             'sso': PortalProtocol()}
