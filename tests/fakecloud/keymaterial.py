"""Key pairs as EC2 makes them: private key text, public key, fingerprint."""

import base64
import hashlib

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ed25519, rsa


def generate(key_type, comment):
    """(private key text, OpenSSH public key line, fingerprint) for the key type."""
    if key_type == 'ed25519':
        key = ed25519.Ed25519PrivateKey.generate()
        # EC2 hands out ed25519 keys in the OpenSSH container, even for "pem".
        private = key.private_bytes(serialization.Encoding.PEM,
                                    serialization.PrivateFormat.OpenSSH,
                                    serialization.NoEncryption())
        public = key.public_key().public_bytes(serialization.Encoding.OpenSSH,
                                               serialization.PublicFormat.OpenSSH)
        blob = base64.b64decode(public.split()[1])
        fingerprint = base64.b64encode(hashlib.sha256(blob).digest()).decode()
    else:
        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        private = key.private_bytes(serialization.Encoding.PEM,
                                    serialization.PrivateFormat.TraditionalOpenSSL,
                                    serialization.NoEncryption())
        public = key.public_key().public_bytes(serialization.Encoding.OpenSSH,
                                               serialization.PublicFormat.OpenSSH)
        der = key.private_bytes(serialization.Encoding.DER,
                                serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption())
        digest = hashlib.sha1(der).hexdigest()
        fingerprint = ':'.join(digest[i:i + 2] for i in range(0, len(digest), 2))
    return (private.decode().rstrip('\n'), f'{public.decode()} {comment}', fingerprint)
