"""The Query and EC2 wire forms: form bodies in, model-shaped parameters out.

A request is decoded by walking the operation's input shape, then serialized
again with botocore's own serializer; the two flat forms must be equal, so a
name, an index or a value that botocore would write differently is refused.
"""

import base64
import re
import urllib.parse

import botocore.serialize
import botocore.utils

from errors import ApiError, param_error

_INTEGER = re.compile(r'-?[0-9]+\Z')


def parse_form(text):
    """Decode an application/x-www-form-urlencoded text into a dict."""
    try:
        pairs = urllib.parse.parse_qsl(
            text, keep_blank_values=True, strict_parsing=bool(text),
            errors='strict')
    except (ValueError, UnicodeDecodeError) as e:
        raise ApiError('MalformedQueryString', f'malformed form data: {e}')
    flat = {}
    for key, value in pairs:
        if key in flat:
            raise ApiError('MalformedQueryString',
                           f'parameter {key} appears more than once')
        flat[key] = value
    return flat


def decode(service, operation_model, flat):
    """Parameters for the operation from the flat form (Action and Version removed)."""
    shape = operation_model.input_shape
    fields = {k: v for k, v in flat.items() if k not in ('Action', 'Version')}
    if shape is None:
        if fields:
            raise param_error(service, 'unknown',
                              f'The parameter {next(iter(fields))} is not recognized')
        return {}
    return _Decoder(service).value(shape, _tree(service, fields), '')


def check_roundtrip(service, operation_model, params, flat):
    """Refuse a form that botocore would not produce for the same parameters."""
    serializer = (botocore.serialize.EC2Serializer() if service == 'ec2'
                  else botocore.serialize.QuerySerializer())
    body = serializer.serialize_to_request(params, operation_model)['body']
    expected = {k: str(v) for k, v in body.items()}
    if expected == flat:
        return
    unexpected = sorted(f'{k}={flat[k]}' for k in flat
                        if expected.get(k) != flat[k])
    missing = sorted(f'{k}={expected[k]}' for k in expected
                     if flat.get(k) != expected[k])
    raise param_error(
        service, 'invalid',
        'request differs from the model serialization: sent '
        f'[{", ".join(unexpected)}], expected [{", ".join(missing)}]')


def _tree(service, fields):
    root = {}
    for key, value in fields.items():
        parts = key.split('.')
        if '' in parts:
            raise param_error(service, 'invalid', f'malformed parameter name {key}')
        node = root
        for part in parts[:-1]:
            node = node.setdefault(part, {})
            if not isinstance(node, dict):
                raise param_error(service, 'invalid',
                                  f'parameter {key} conflicts with a plain value')
        if parts[-1] in node:
            raise param_error(service, 'invalid',
                              f'parameter {key} conflicts with nested values')
        node[parts[-1]] = value
    return root


def _join(path, name):
    return f'{path}.{name}' if path else name


class _Decoder:
    def __init__(self, service):
        self.service = service
        self.ec2 = service == 'ec2'

    def wire_name(self, shape, default):
        ser = shape.serialization
        if self.ec2:
            if 'queryName' in ser:
                return ser['queryName']
            if 'name' in ser:
                return ser['name'][0].upper() + ser['name'][1:]
            return default
        return ser.get('name', default)

    def fail(self, kind, message):
        return param_error(self.service, kind, message)

    def value(self, shape, node, path):
        kind = shape.type_name
        if kind in ('structure', 'list', 'map'):
            return getattr(self, kind)(shape, node, path)
        if isinstance(node, dict):
            raise self.fail('invalid', f'The parameter {path} must be a single value')
        return self.scalar(shape, node, path)

    def structure(self, shape, node, path):
        if not isinstance(node, dict):
            raise self.fail('invalid', f'The parameter {path} must be a structure')
        names = {self.wire_name(m, n): n for n, m in shape.members.items()}
        out = {}
        for key, child in node.items():
            member = names.get(key)
            if member is None:
                raise self.fail('unknown',
                                f'The parameter {_join(path, key)} is not recognized')
            out[member] = self.value(shape.members[member], child,
                                     _join(path, key))
        return out

    def list(self, shape, node, path):
        if not self.ec2:
            if node == '':
                return []
            if not shape.serialization.get('flattened'):
                name = shape.member.serialization.get('name', 'member')
                if not isinstance(node, dict) or set(node) != {name}:
                    raise self.fail('invalid',
                                    f'The list {path} must use {path}.{name}.N')
                node, path = node[name], f'{path}.{name}'
        return [self.value(shape.member, item, f'{path}.{i}')
                for i, item in enumerate(self.indexed(node, path), 1)]

    def map(self, shape, node, path):
        if not shape.serialization.get('flattened'):
            if not isinstance(node, dict) or set(node) != {'entry'}:
                raise self.fail('invalid', f'The map {path} must use {path}.entry.N')
            node, path = node['entry'], f'{path}.entry'
        key_name = self.wire_name(shape.key, 'key')
        value_name = self.wire_name(shape.value, 'value')
        out = {}
        for i, entry in enumerate(self.indexed(node, path), 1):
            where = f'{path}.{i}'
            if not isinstance(entry, dict) or set(entry) != {key_name, value_name}:
                raise self.fail('invalid',
                                f'{where} must hold {key_name} and {value_name}')
            key = self.value(shape.key, entry[key_name], f'{where}.{key_name}')
            out[key] = self.value(shape.value, entry[value_name],
                                  f'{where}.{value_name}')
        return out

    def indexed(self, node, path):
        if not isinstance(node, dict):
            raise self.fail('invalid', f'The list {path} must be numbered from 1')
        expected = [str(i) for i in range(1, len(node) + 1)]
        if sorted(node, key=lambda k: (len(k), k)) != expected:
            raise self.fail('invalid',
                            f'The list {path} must be numbered 1..N without gaps, '
                            f'got {", ".join(sorted(node))}')
        return [node[k] for k in expected]

    def scalar(self, shape, text, path):
        kind = shape.type_name
        if kind in ('integer', 'long'):
            if not _INTEGER.match(text):
                raise self.bad_value(text, path, 'an integer')
            return int(text)
        if kind == 'boolean':
            if text not in ('true', 'false'):
                raise self.bad_value(text, path, 'true or false')
            return text == 'true'
        if kind in ('float', 'double'):
            try:
                return float(text)
            except ValueError:
                raise self.bad_value(text, path, 'a number') from None
        if kind == 'timestamp':
            try:
                return botocore.utils.parse_timestamp(text)
            except (ValueError, RuntimeError):
                raise self.bad_value(text, path, 'a timestamp') from None
        if kind == 'blob':
            try:
                return base64.b64decode(text, validate=True)
            except ValueError:
                raise self.bad_value(text, path, 'base64 data') from None
        return text

    def bad_value(self, text, path, expected):
        return self.fail('invalid',
                         f'Value ({text}) for parameter {path} is invalid. '
                         f'Expected {expected}.')
