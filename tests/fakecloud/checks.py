"""Model checks of decoded parameters: botocore's validator plus what it leaves out.

botocore's ParamValidator checks types, required members and minimum sizes;
the service also refuses values outside an enum and above a maximum, so
those are checked here as well.
"""

import json
import re

import botocore.serialize
import botocore.validate

from errors import param_error

# Instance types grow faster than any model snapshot; the region decides.
_OPEN_ENUMS = {'InstanceType'}


def validate(service, shape, params):
    if shape is None:
        return
    report = botocore.validate.ParamValidator().validate(params, shape)
    if report.has_errors():
        text = report.generate_report()
        kind = ('missing' if text.startswith('Missing required')
                else 'unknown' if text.startswith('Unknown parameter')
                else 'invalid')
        raise param_error(service, kind, text)
    problem = _extra_problem(shape, params, '')
    if problem:
        raise param_error(service, 'invalid', problem)


def _extra_problem(shape, value, path):
    kind = shape.type_name
    if kind == 'structure':
        for name, child in value.items():
            found = _extra_problem(shape.members[name], child, f'{path}.{name}'.lstrip('.'))
            if found:
                return found
    elif kind == 'list':
        for i, item in enumerate(value):
            found = _extra_problem(shape.member, item, f'{path}[{i}]')
            if found:
                return found
        return _above_max(shape, len(value), path, 'items')
    elif kind == 'map':
        for key, item in value.items():
            found = _extra_problem(shape.value, item, f'{path}.{key}')
            if found:
                return found
    elif kind == 'string':
        if shape.enum and shape.name not in _OPEN_ENUMS and value not in shape.enum:
            return f'Value ({value}) for parameter {path} is invalid. Unknown value.'
        return _above_max(shape, len(value), path, 'characters') or _pattern(shape, value, path)
    elif kind in ('integer', 'long'):
        if isinstance(value, bool):
            return f'Value ({value}) for parameter {path} is invalid. Expected an integer.'
        return _above_max(shape, value, path, '')
    return None


def _above_max(shape, amount, path, unit):
    limit = shape.metadata.get('max')
    if limit is not None and amount > limit:
        return f'Value for parameter {path} exceeds the maximum of {limit} {unit}'.rstrip()
    return None


def _pattern(shape, value, path):
    pattern = shape.metadata.get('pattern')
    if not pattern:
        return None
    try:
        compiled = re.compile(pattern)
    except re.error:
        return None  # a Java-only construct; the service's own check is unknown
    if not compiled.fullmatch(value):
        return (f'Value ({value}) for parameter {path} failed to satisfy '
                f'constraint: Member must satisfy regular expression pattern: {pattern}')
    return None


def decode_json(service, body):
    """The JSON object of a request body; duplicate keys are refused."""
    def no_duplicates(pairs):
        keys = [k for k, _ in pairs]
        if len(keys) != len(set(keys)):
            raise ValueError('duplicate key in JSON object')
        return dict(pairs)
    try:
        value = json.loads(body.decode('utf-8') or '{}', object_pairs_hook=no_duplicates)
    except (ValueError, UnicodeDecodeError) as e:
        raise param_error(service, 'invalid', f'malformed JSON body: {e}')
    if not isinstance(value, dict):
        raise param_error(service, 'invalid', 'the JSON body must be an object')
    return value


def check_json_roundtrip(service, operation_model, params):
    serializer = botocore.serialize.JSONSerializer()
    body = serializer.serialize_to_request(params, operation_model)['body']
    again = json.loads(body)
    if again != params:
        raise param_error(service, 'invalid',
                          f'request differs from the model serialization {again}')
