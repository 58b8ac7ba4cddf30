"""Service errors and the codes each service uses for authentication failures."""


class ApiError(Exception):
    """A service error answer: code, message and HTTP status."""

    def __init__(self, code, message='', status=400):
        super().__init__(f'{code}: {message}')
        self.code = code
        self.message = message
        self.status = status


BAD_SIGNATURE_MESSAGE = (
    'The request signature we calculated does not match the signature you '
    'provided. Check your AWS Secret Access Key and signing method. Consult '
    'the service documentation for details.'
)
INVALID_TOKEN_MESSAGE = 'The security token included in the request is invalid.'

# kind -> service -> (code, status, default message)
_AUTH_FAILURES = {
    'missing': {
        'ec2': ('MissingAuthenticationToken', 401,
                'The request must contain either a valid (registered) AWS '
                'access key ID or X.509 certificate.'),
        'ssm': ('MissingAuthenticationTokenException', 400,
                'Missing Authentication Token'),
        'sts': ('MissingAuthenticationToken', 403,
                'Request is missing Authentication Token'),
    },
    'incomplete': {
        'ec2': ('IncompleteSignature', 400, 'The request signature is incomplete.'),
        'ssm': ('IncompleteSignatureException', 400,
                'The request signature is incomplete.'),
        'sts': ('IncompleteSignature', 400, 'The request signature is incomplete.'),
    },
    'unknown_key': {
        'ec2': ('AuthFailure', 401,
                'AWS was not able to validate the provided access credentials'),
        'ssm': ('UnrecognizedClientException', 400, INVALID_TOKEN_MESSAGE),
        'sts': ('InvalidClientTokenId', 403, INVALID_TOKEN_MESSAGE),
    },
    'bad_signature': {
        'ec2': ('SignatureDoesNotMatch', 403, BAD_SIGNATURE_MESSAGE),
        'ssm': ('InvalidSignatureException', 400, BAD_SIGNATURE_MESSAGE),
        'sts': ('SignatureDoesNotMatch', 403, BAD_SIGNATURE_MESSAGE),
    },
    'skewed': {
        'ec2': ('RequestExpired', 400, 'Request has expired.'),
        'ssm': ('InvalidSignatureException', 400, 'Signature expired.'),
        'sts': ('SignatureDoesNotMatch', 403, 'Signature expired.'),
    },
    'expired_token': {
        'ec2': ('RequestExpired', 400, 'Request has expired.'),
        'ssm': ('ExpiredTokenException', 400,
                'The security token included in the request is expired'),
        'sts': ('ExpiredToken', 400,
                'The security token included in the request is expired'),
    },
    'opt_in': {
        'ec2': ('OptInRequired', 401,
                'You are not subscribed to this service. Please go to '
                'http://aws.amazon.com to subscribe.'),
        'ssm': ('UnrecognizedClientException', 400, INVALID_TOKEN_MESSAGE),
        'sts': ('InvalidClientTokenId', 403, INVALID_TOKEN_MESSAGE),
    },
    'denied': {
        'ec2': ('UnauthorizedOperation', 403,
                'You are not authorized to perform this operation.'),
        'ssm': ('AccessDeniedException', 400,
                'User is not authorized to perform this operation.'),
        'sts': ('AccessDenied', 403,
                'User is not authorized to perform this operation.'),
    },
}


def auth_error(kind, service, detail=None):
    # Service Quotas and the Price List speak AWS JSON like SSM, CloudWatch the
    # query protocol like STS, and CloudFront's XML errors use STS's codes;
    # each refuses as its sibling does.
    family = {'servicequotas': 'ssm', 'pricing': 'ssm', 'monitoring': 'sts',
              'cloudfront': 'sts'}.get(service, service)
    code, status, message = _AUTH_FAILURES[kind][family]
    return ApiError(code, detail or message, status)


# Codes for a request the model rejects, per service.
_PARAM_CODES = {
    'ec2': {'unknown': 'UnknownParameter', 'missing': 'MissingParameter',
            'invalid': 'InvalidParameterValue', 'action': 'InvalidAction'},
    'sts': {'unknown': 'UnknownParameter', 'missing': 'MissingParameter',
            'invalid': 'ValidationError', 'action': 'InvalidAction'},
    'monitoring': {'unknown': 'InvalidParameterValue', 'missing': 'MissingParameter',
                   'invalid': 'InvalidParameterValue', 'action': 'InvalidAction'},
    'ssm': {'unknown': 'ValidationException', 'missing': 'ValidationException',
            'invalid': 'ValidationException',
            'action': 'UnknownOperationException'},
    'servicequotas': {'unknown': 'IllegalArgumentException',
                      'missing': 'IllegalArgumentException',
                      'invalid': 'IllegalArgumentException',
                      'action': 'UnknownOperationException'},
    'pricing': {'unknown': 'InvalidParameterException',
                'missing': 'InvalidParameterException',
                'invalid': 'InvalidParameterException',
                'action': 'UnknownOperationException'},
    'cloudfront': {'unknown': 'InvalidArgument', 'missing': 'InvalidArgument',
                   'invalid': 'InvalidArgument', 'action': 'InvalidAction'},
    'sso': {'unknown': 'InvalidRequestException',
            'missing': 'InvalidRequestException',
            'invalid': 'InvalidRequestException',
            'action': 'InvalidRequestException'},
}


def param_error(service, kind, message):
    return ApiError(_PARAM_CODES[service][kind], message, 400)
