"""XML answers of the EC2 and Query protocols, written by walking the output shape.

Handlers return dicts keyed by the model's member names; the element names,
list item names and value formats come from the model, so the answer has the
shape a real client parses. A key the model does not know is a bug in the
fake and raises.
"""

import base64
import datetime
from xml.sax.saxutils import escape

EC2_NAMESPACE = 'http://ec2.amazonaws.com/doc/2016-11-15/'


def ec2_response(operation_model, result, request_id):
    name = operation_model.name
    body = [f'<requestId>{request_id}</requestId>']
    shape = operation_model.output_shape
    if shape is None:
        body.append('<return>true</return>')
    else:
        body.extend(_members(shape, result, ec2=True))
    return _document(f'{name}Response', EC2_NAMESPACE, ''.join(body))


def ec2_error(code, message, request_id):
    return _declaration() + (
        f'<Response><Errors><Error><Code>{escape(code)}</Code>'
        f'<Message>{escape(message)}</Message></Error></Errors>'
        f'<RequestID>{request_id}</RequestID></Response>')


def query_response(operation_model, result, request_id):
    name = operation_model.name
    namespace = operation_model.metadata['xmlNamespace']
    shape = operation_model.output_shape
    inner = ''.join(_members(shape, result, ec2=False)) if shape else ''
    wrapper = shape.serialization.get('resultWrapper') if shape else None
    body = (f'<{wrapper}>{inner}</{wrapper}>' if wrapper else inner)
    body += (f'<ResponseMetadata><RequestId>{request_id}</RequestId>'
             '</ResponseMetadata>')
    return _document(f'{name}Response', namespace, body)


def rest_document(shape, value, tag, namespace):
    """A REST-XML payload: the member's element as the document, in the namespace."""
    inner = _element(shape, value, tag, ec2=True)  # times with milliseconds, as CloudFront
    return _declaration() + inner.replace(f'<{tag}', f'<{tag} xmlns="{namespace}"', 1)


def query_error(namespace, code, message, request_id, sender=True):
    kind = 'Sender' if sender else 'Receiver'
    return _declaration() + (
        f'<ErrorResponse xmlns="{namespace}"><Error><Type>{kind}</Type>'
        f'<Code>{escape(code)}</Code><Message>{escape(message)}</Message>'
        f'</Error><RequestId>{request_id}</RequestId></ErrorResponse>')


def _declaration():
    return '<?xml version="1.0" encoding="UTF-8"?>\n'


def _document(root, namespace, body):
    return _declaration() + f'<{root} xmlns="{namespace}">{body}</{root}>'


def _members(shape, value, ec2):
    unknown = set(value) - set(shape.members)
    if unknown:
        raise KeyError(f'{shape.name} has no members {sorted(unknown)}')
    for name, member in shape.members.items():
        if name in value and value[name] is not None:
            yield _element(member, value[name], member.serialization.get('name', name), ec2)


def _element(shape, value, tag, ec2):
    kind = shape.type_name
    if kind == 'structure':
        inner = ''.join(_members(shape, value, ec2))
    elif kind == 'list':
        item = shape.member.serialization.get('name', 'member')
        inner = ''.join(_element(shape.member, v, item, ec2) for v in value)
    elif kind == 'map':
        inner = ''.join(
            '<entry>' + _element(shape.key, k, 'key', ec2)
            + _element(shape.value, v, 'value', ec2) + '</entry>'
            for k, v in value.items())
    else:
        inner = escape(_scalar(shape, value, ec2))
    return f'<{tag}>{inner}</{tag}>' if inner else f'<{tag}/>'


def _scalar(shape, value, ec2):
    kind = shape.type_name
    if kind == 'boolean':
        return 'true' if value else 'false'
    if kind == 'timestamp':
        return _timestamp(value, millis=ec2)
    if kind == 'blob':
        return base64.b64encode(value).decode('ascii')
    if kind in ('integer', 'long'):
        return str(int(value))
    return str(value)


def _timestamp(value, millis):
    value = value.astimezone(datetime.timezone.utc)
    if millis:
        return value.strftime('%Y-%m-%dT%H:%M:%S.') + f'{value.microsecond // 1000:03d}Z'
    return value.strftime('%Y-%m-%dT%H:%M:%SZ')
