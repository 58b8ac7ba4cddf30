"""Who may call the fake: configured long-term keys and the temporary keys it issued."""

import base64
import dataclasses
import datetime
import secrets
import string
from typing import Optional

_UPPER_DIGITS = string.ascii_uppercase + string.digits


@dataclasses.dataclass
class Credential:
    access_key: str
    secret_key: str
    session_token: Optional[str]
    arn: str
    expires_at: Optional[datetime.datetime] = None
    deny: tuple = ()  # see authz.py
    policy: Optional[dict] = None  # an IAM identity policy; None: not evaluated

    def view(self):
        """Admin view; the secret stays out of it."""
        return {'access_key': self.access_key, 'arn': self.arn,
                'temporary': self.expires_at is not None,
                'expires_at': self.expires_at.isoformat() if self.expires_at else None}


class CredentialStore:
    def __init__(self, settings):
        self._settings = settings
        self._issued = {}

    def lookup(self, access_key):
        for entry in self._settings()['credentials']:
            if entry['access_key'] == access_key:
                account = self._settings()['account_id']
                return Credential(entry['access_key'], entry['secret_key'],
                                  entry.get('session_token'),
                                  f'arn:aws:iam::{account}:user/fakecloud',
                                  deny=entry.get('deny', ()), policy=entry.get('policy'))
        return self._issued.get(access_key)

    def issue(self, arn, expires_at):
        access_key = 'ASIA' + ''.join(secrets.choice(_UPPER_DIGITS) for _ in range(16))
        credential = Credential(
            access_key=access_key,
            secret_key=base64.b64encode(secrets.token_bytes(30)).decode(),
            session_token=base64.b64encode(secrets.token_bytes(96)).decode(),
            arn=arn, expires_at=expires_at)
        self._issued[access_key] = credential
        return credential

    def issued(self):
        return [c.view() for c in self._issued.values()]
