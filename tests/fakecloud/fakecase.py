"""Shared test fixture: one fake per test process, reset before every test."""

import atexit
import contextlib
import http.client
import unittest
import urllib.parse

import boto3
import botocore.auth
import botocore.awsrequest
import botocore.config
import botocore.credentials
import botocore.exceptions

from fakecloud import start_fake

REGION = 'ap-northeast-2'
SSO = {'access_token': 'sso-token-1', 'account_id': '210987654321',
       'role_name': 'VornOperator'}
SETTINGS = {'regions': [REGION, 'us-east-1'], 'sso': [SSO]}
NO_RETRIES = botocore.config.Config(retries={'total_max_attempts': 1})

_fake = None


def fake():
    global _fake
    if _fake is None:
        _fake = start_fake(SETTINGS)
        atexit.register(_fake.stop)
    return _fake


class FakeCase(unittest.TestCase):
    def setUp(self):
        self.fake = fake()
        self.fake.reset()
        self.key, self.secret = self.fake.credentials()

    def client(self, service, region=REGION, key=None, secret=None, token=None,
               config=NO_RETRIES):
        client = boto3.client(service, endpoint_url=self.fake.url, region_name=region,
                              aws_access_key_id=key or self.key,
                              aws_secret_access_key=secret or self.secret,
                              aws_session_token=token, config=config)
        self.addCleanup(client.close)
        return client

    @contextlib.contextmanager
    def assertApiError(self, code, status=None):
        with self.assertRaises(botocore.exceptions.ClientError) as caught:
            yield caught
        error = caught.exception.response['Error']
        self.assertEqual(error['Code'], code, error.get('Message'))
        if status is not None:
            self.assertEqual(
                caught.exception.response['ResponseMetadata']['HTTPStatusCode'], status)

    def send(self, body, service='ec2', region=REGION, headers=None, secret=None,
             after_signing=None):
        """A request signed by botocore's signer and sent as is: (status, headers, text)."""
        parts = urllib.parse.urlsplit(self.fake.url)
        request = botocore.awsrequest.AWSRequest(
            method='POST', url=self.fake.url + '/', data=body.encode(),
            headers={'Content-Type': 'application/x-www-form-urlencoded; charset=utf-8',
                     **(headers or {})})
        credentials = botocore.credentials.Credentials(self.key, secret or self.secret)
        botocore.auth.SigV4Auth(credentials, service, region).add_auth(request)
        if after_signing:
            after_signing(request)
        connection = http.client.HTTPConnection(parts.hostname, parts.port)
        try:
            connection.request('POST', '/', body=request.data,
                               headers=dict(request.headers.items()))
            answer = connection.getresponse()
            return answer.status, dict(answer.getheaders()), answer.read().decode()
        finally:
            connection.close()
