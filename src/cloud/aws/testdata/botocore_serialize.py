"""Serialises requests with botocore, after botocore's own validation.

Reads a JSON list on stdin, each case {service, operation, params} and
optionally the protocol, for a service whose model offers several; prints
a list of {method, body, headers, url_path, query}. Form bodies are encoded with
their pairs sorted by key, as the Go SDK (and our client) orders them; the
server does not care about the order. XML bodies follow the model's order
of members, as a schema-checked service (CloudFront) wants them, whatever
the order of the JSON given.
"""
import json
import sys
from urllib.parse import urlencode

import botocore.session
from botocore.serialize import create_serializer
from botocore.validate import validate_parameters

session = botocore.session.get_session()


def in_model_order(value, shape):
    if shape.type_name == "structure" and isinstance(value, dict):
        return {name: in_model_order(value[name], member)
                for name, member in shape.members.items() if name in value}
    if shape.type_name == "list" and isinstance(value, list):
        return [in_model_order(item, shape.member) for item in value]
    return value


def serialize(case):
    model = session.get_service_model(case["service"])
    operation = model.operation_model(case["operation"])
    params = case["params"]
    if operation.input_shape is not None:
        validate_parameters(params, operation.input_shape)
        params = in_model_order(params, operation.input_shape)
    request = create_serializer(case.get("protocol", model.metadata["protocol"])).serialize_to_request(
        params, operation
    )
    body = request["body"]
    if isinstance(body, dict):
        body = urlencode(sorted(body.items()), doseq=True)
    elif isinstance(body, bytes):
        body = body.decode()
    return {
        "method": request["method"],
        "body": body,
        "headers": dict(request["headers"]),
        "url_path": request["url_path"],
        "query": request["query_string"],
    }


json.dump([serialize(case) for case in json.load(sys.stdin)], sys.stdout)
