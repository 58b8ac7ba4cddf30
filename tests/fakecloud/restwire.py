"""The REST-XML wire form (CloudFront): the operation from the method and the
path, its parameters from the path labels, the query, the headers and the XML
body, checked against the model, and answers with the payload as the document
and the other members as headers.

A request is decoded, validated, then serialized again with botocore's own
serializer; the path, the query, the headers and the XML tree must be equal,
so an element botocore would not write, or write elsewhere, is refused.
"""

import re
import urllib.parse
import xml.etree.ElementTree as ElementTree

import botocore.parsers
import botocore.serialize

import checks
import models
import xmlout
from errors import ApiError, param_error

_LABEL = re.compile(r'\{([^}+]+)(\+?)\}')


def _route(request_uri):
    """(path regex, literal query keys) of a requestUri."""
    path, _, literal = request_uri.partition('?')
    pattern, at = '', 0
    for match in _LABEL.finditer(path):
        pattern += re.escape(path[at:match.start()])
        pattern += f'(?P<{match[1]}>{".+" if match[2] else "[^/]+"})'
        at = match.end()
    pattern += re.escape(path[at:])
    keys = {pair.partition('=')[0] for pair in literal.split('&') if pair}
    return re.compile(pattern + r'\Z'), keys


def find_operation(service, method, path, query_keys):
    """(operation model, path labels) of the request, the most specific
    route first; None when no operation of the model has its route."""
    model = models.service_model(service)
    best = None
    for name in model.operation_names:
        operation = model.operation_model(name)
        if operation.http['method'] != method:
            continue
        regex, literal = _route(operation.http['requestUri'])
        match = regex.match(path)
        if match and literal <= set(query_keys) and (best is None or len(literal) > best[2]):
            best = (operation, {k: urllib.parse.unquote(v) for k, v in match.groupdict().items()},
                    len(literal))
    return best and best[:2]


def decode(service, request):
    """(operation model, params) of a REST-XML request."""
    query = {}
    for key, value in request.query_pairs:
        if key in query:
            raise param_error(service, 'invalid', f'query parameter {key} is repeated')
        query[key] = value
    found = find_operation(service, request.method, request.path, query)
    if found is None:
        raise ApiError('InvalidAction', f'no operation at {request.method} {request.path}')
    operation, labels = found
    shape = operation.input_shape
    params, used = {}, set(_route(operation.http['requestUri'])[1])
    payload = shape.serialization.get('payload') if shape else None
    for name, member in (shape.members.items() if shape else ()):
        location, wire = member.serialization.get('location'), member.serialization.get('name')
        if location == 'uri':
            params[name] = labels[wire]
        elif location == 'querystring' and wire in query:
            params[name] = query[wire]
            used.add(wire)
        elif location == 'header' and request.headers.get(wire) is not None:
            params[name] = request.headers[wire]
    if set(query) - used:
        raise param_error(service, 'unknown', f'unknown query parameters {sorted(set(query) - used)}')
    if payload:
        if not request.body:
            raise ApiError('MissingBody', 'This operation requires a body. Ensure that the body '
                           'is present and the Content-Type header is set.')
        params[payload] = _parse_body(service, shape.members[payload], request.body)
    checks.validate(service, shape, params)
    _check_roundtrip(service, operation, params, request)
    return operation, params


def _parse_body(service, shape, body):
    parser = botocore.parsers.RestXMLParser()
    try:
        root = parser._parse_xml_string_to_dom(body)
        return parser._parse_shape(shape, root)
    except (botocore.parsers.ResponseParserError, ValueError, TypeError) as e:
        raise ApiError('MalformedXML', f'the XML body cannot be read: {e}')


def _tree(text):
    """The element tree to compare: members in any order, as CloudFront reads
    them (botocore writes them in the order it is given them), list items in
    theirs."""
    def canonical(node):
        children = sorted((canonical(child) for child in node), key=lambda c: c[0])
        return (node.tag, '' if children else (node.text or ''), children)
    return canonical(ElementTree.fromstring(text))


def _check_roundtrip(service, operation, params, request):
    again = botocore.serialize.RestXMLSerializer().serialize_to_request(params, operation)
    path, _, literal = again['url_path'].partition('?')
    expected_query = {**{k: '' for k in literal.split('&') if k}, **again['query_string']}
    differences = []
    if path != request.path:
        differences.append(f'path {path}')
    if expected_query != dict(request.query_pairs):
        differences.append(f'query {expected_query}')
    for name, value in again['headers'].items():
        if request.headers.get(name) != value:
            differences.append(f'header {name}: {value}')
    if again['body'] and _tree(again['body']) != _tree(request.body):
        differences.append(f'body {again["body"].decode()}')
    if differences:
        raise param_error(service, 'invalid',
                          'request differs from the model serialization: ' + '; '.join(differences))


def render(operation, result, request_id):
    """(status, headers, body) of a successful answer."""
    status = operation.http.get('responseCode', 200)
    headers = {'x-amzn-RequestId': request_id}
    shape = operation.output_shape
    body = ''
    if shape is not None:
        payload = shape.serialization.get('payload')
        for name, member in shape.members.items():
            if member.serialization.get('location') == 'header' and result.get(name) is not None:
                headers[member.serialization['name']] = str(result[name])
        if payload and result.get(payload) is not None:
            member = shape.members[payload]
            body = xmlout.rest_document(member, result[payload],
                                        member.serialization.get('name', payload),
                                        _namespace(operation))
            headers['Content-Type'] = 'text/xml'
    return status, headers, body


def _namespace(operation):
    version = operation.metadata['apiVersion']
    return f'http://{operation.metadata["endpointPrefix"]}.amazonaws.com/doc/{version}/'


def error(service, error, request_id):
    model = models.service_model(service)
    namespace = _namespace(model.operation_model(model.operation_names[0]))
    return error.status, {'Content-Type': 'text/xml', 'x-amzn-RequestId': request_id}, \
        xmlout.query_error(namespace, error.code, error.message or '', request_id,
                           sender=error.status < 500)
