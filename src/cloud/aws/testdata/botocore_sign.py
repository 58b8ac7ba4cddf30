"""Signs requests with botocore's SigV4 signer at fixed times.

Reads a JSON list on stdin, each case holding method, url, headers as
[name, value] pairs, body, region, service, access_key, secret_key, token
and amz_date; prints a list of botocore's canonical request, string to
sign and Authorization header for each.
"""
import json
import sys

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sign(case):
    request = AWSRequest(method=case["method"], url=case["url"], data=case["body"].encode())
    for name, value in case["headers"]:
        request.headers[name] = value
    request.context["timestamp"] = case["amz_date"]
    signer = SigV4Auth(
        Credentials(case["access_key"], case["secret_key"], case.get("token") or None),
        case["service"],
        case["region"],
    )
    signer._modify_request_before_signing(request)
    canonical = signer.canonical_request(request)
    to_sign = signer.string_to_sign(request, canonical)
    signer._inject_signature_to_request(request, signer.signature(to_sign, request))
    return {
        "canonical_request": canonical,
        "string_to_sign": to_sign,
        "authorization": request.headers["Authorization"],
    }


json.dump([sign(case) for case in json.load(sys.stdin)], sys.stdout)
