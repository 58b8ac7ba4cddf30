"""Serialises requests with botocore, after botocore's own validation.

Reads a JSON list on stdin, each case {service, operation, params} and
optionally the protocol, for a service whose model offers several; prints
a list of {body, headers, url_path, query}. Form bodies are encoded with
their pairs sorted by key, as the Go SDK (and our client) orders them; the
server does not care about the order.
"""
import json
import sys
from urllib.parse import urlencode

import botocore.session
from botocore.serialize import create_serializer
from botocore.validate import validate_parameters

session = botocore.session.get_session()


def serialize(case):
    model = session.get_service_model(case["service"])
    operation = model.operation_model(case["operation"])
    if operation.input_shape is not None:
        validate_parameters(case["params"], operation.input_shape)
    request = create_serializer(case.get("protocol", model.metadata["protocol"])).serialize_to_request(
        case["params"], operation
    )
    body = request["body"]
    if isinstance(body, dict):
        body = urlencode(sorted(body.items()), doseq=True)
    elif isinstance(body, bytes):
        body = body.decode()
    return {
        "body": body,
        "headers": dict(request["headers"]),
        "url_path": request["url_path"],
        "query": request["query_string"],
    }


json.dump([serialize(case) for case in json.load(sys.stdin)], sys.stdout)
