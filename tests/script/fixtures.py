"""Test material for the provisioning sandbox: a deployment's credentials made
the way the launcher makes them, a local CA with server certificates, and the
release assets (stand-in binaries with genuine digest files)."""
import base64
import datetime
import hashlib
import io
import ipaddress
import os
import secrets
import uuid
import zipfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.x509.oid import NameOID

HERE = os.path.dirname(os.path.abspath(__file__))
ALPHABET = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def b64url(raw):
    return base64.urlsafe_b64encode(raw).rstrip(b"=").decode()


def reality_public_key(private_b64):
    raw = base64.urlsafe_b64decode(private_b64 + "=" * (-len(private_b64) % 4))
    public = X25519PrivateKey.from_private_bytes(raw).public_key()
    return b64url(public.public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw))


def pin_of(cert_pem):
    der = x509.load_pem_x509_certificate(cert_pem.encode()).public_bytes(serialization.Encoding.DER)
    return ":".join(f"{b:02X}" for b in hashlib.sha256(der).digest())


def _certificate(subject_cn, dns_names, key, issuer=None, issuer_key=None, ca=False, ips=()):
    now = datetime.datetime.now(datetime.timezone.utc)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject_cn)])
    sans = [x509.DNSName(n) for n in dns_names] + [x509.IPAddress(ipaddress.ip_address(i)) for i in ips]
    builder = (x509.CertificateBuilder()
               .subject_name(name)
               .issuer_name(issuer or name)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(hours=1))
               .not_valid_after(now + datetime.timedelta(days=3650))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        builder = builder.add_extension(x509.KeyUsage(
            digital_signature=True, key_cert_sign=True, content_commitment=False, key_encipherment=False,
            data_encipherment=False, key_agreement=False, crl_sign=False, encipher_only=False,
            decipher_only=False), critical=True)
    if sans:
        builder = builder.add_extension(x509.SubjectAlternativeName(sans), critical=False)
    return builder.sign(issuer_key or key, hashes.SHA256())


def pem(cert):
    return cert.public_bytes(serialization.Encoding.PEM).decode()


def launcher_secrets(sni):
    """Eleven credentials of the forms the launcher generates for `sni`."""
    private = bytearray(os.urandom(32))
    private[0] &= 0xF8
    private[31] = (private[31] & 0x7F) | 0x40
    key = ec.generate_private_key(ec.SECP256R1())
    names = [sni] + ([sni[4:]] if sni.startswith("www.") else [])
    cert_pem = pem(_certificate(sni, names, key, ca=True))
    key_pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                serialization.NoEncryption()).decode()
    return {
        "uuid_phone": str(uuid.uuid4()),
        "uuid_laptop": str(uuid.uuid4()),
        "short_id_phone": secrets.token_hex(8),
        "short_id_laptop": secrets.token_hex(8),
        "reality_private_key": b64url(bytes(private)),
        "reality_public_key": reality_public_key(b64url(bytes(private))),
        "hy2_password": "".join(secrets.choice(ALPHABET) for _ in range(24)),
        "hy2_obfs_password": "".join(secrets.choice(ALPHABET) for _ in range(24)),
        "cert_pem": cert_pem,
        "key_pem": key_pem,
        "cert_pin": pin_of(cert_pem),
    }


def launcher_environment(sni, s):
    """The variables the user data exports before it runs the script (the PEM
    texts lose their final newline in the command substitution)."""
    return {
        "SNI_DOMAIN": sni,
        "UUID_PHONE": s["uuid_phone"],
        "UUID_LAPTOP": s["uuid_laptop"],
        "SHORTID_PHONE": s["short_id_phone"],
        "SHORTID_LAPTOP": s["short_id_laptop"],
        "REALITY_PRIVATE_KEY": s["reality_private_key"],
        "HY2_PASSWORD": s["hy2_password"],
        "HY2_OBFS_PASSWORD": s["hy2_obfs_password"],
        "HY2_CERT_PEM": s["cert_pem"].rstrip("\n"),
        "HY2_KEY_PEM": s["key_pem"].rstrip("\n"),
    }


class LocalCA:
    """A CA that the sandbox trusts, issuing certificates for loopback servers."""

    def __init__(self, directory):
        self.directory = directory
        self.key = ec.generate_private_key(ec.SECP256R1())
        self.cert = _certificate("vorn sandbox test CA", [], self.key, ca=True)
        self.pem = pem(self.cert)

    def issue(self, name, dns_names=(), ips=()):
        """Writes a certificate chain and key for a server; returns their paths."""
        key = ec.generate_private_key(ec.SECP256R1())
        cert = _certificate(name, list(dns_names), key, issuer=self.cert.subject,
                            issuer_key=self.key, ips=ips)
        cert_path = os.path.join(self.directory, name + ".crt")
        key_path = os.path.join(self.directory, name + ".key")
        with open(cert_path, "w") as f:
            f.write(pem(cert))
        with open(key_path, "wb") as f:
            f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                      serialization.NoEncryption()))
        return cert_path, key_path


def _standin(name, **values):
    with open(os.path.join(HERE, "standins", name + ".in")) as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace(f"@{key}@", value)
    return text.encode()


def _xray_zip(version):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        binary = zipfile.ZipInfo("xray")
        binary.external_attr = 0o100755 << 16
        z.writestr(binary, _standin("xray", VERSION=version))
        for name in ("geoip.dat", "geosite.dat"):
            z.writestr(name, os.urandom(256))
        z.writestr("README.md", "Project X\n")
        z.writestr("LICENSE", "Mozilla Public License Version 2.0\n")
    return buffer.getvalue()


def _dgst(data, sha256_label="SHA2-256", upper=False):
    """The four lines of a release's .dgst file."""
    lines = [("MD5", hashlib.md5(data)), ("SHA1", hashlib.sha1(data)),
             (sha256_label, hashlib.sha256(data)), ("SHA2-512", hashlib.sha512(data))]
    text = "".join(f"{label}= {digest.hexdigest()}\n" for label, digest in lines)
    return (text.upper() if upper else text).encode()


XRAY = "/XTLS/Xray-core/releases/download/v{}/{}"
HYSTERIA = "/apernet/hysteria/releases/download/app/v{}/{}"

# Xray releases: version -> how its digest file is made. The x25519 output
# format follows the version (see the xray stand-in).
XRAY_RELEASES = {
    "26.3.27": "good",
    "26.1.0": "no digest",
    "25.8.3": "openssl 1.1 label",
    "26.3.28": "mismatch",
    "26.3.29": "upper-case hex",
}
# Hysteria releases: version -> state of hashes.txt or the binary.
HYSTERIA_RELEASES = {
    "2.12.2": "good",
    "2.12.3": "mismatch",
    "2.12.4": "no hashes",
    "2.12.5": "broken binary",
}


def release_files():
    """Path on the release host -> bytes, for every release above."""
    files = {}
    for version, kind in XRAY_RELEASES.items():
        for asset in ("Xray-linux-64.zip", "Xray-linux-arm64-v8a.zip"):
            data = _xray_zip(version)
            files[XRAY.format(version, asset)] = data
            if kind == "no digest":
                continue
            digested = data + b"tampered" if kind == "mismatch" else data
            label = "SHA256" if kind == "openssl 1.1 label" else "SHA2-256"
            files[XRAY.format(version, asset + ".dgst")] = _dgst(
                digested, label, upper=kind == "upper-case hex")
    for version, kind in HYSTERIA_RELEASES.items():
        hashes = []
        # The -avx build comes first, so a pattern that is not anchored at the
        # end of the name picks its digest and fails.
        for asset in ("hysteria-linux-amd64-avx", "hysteria-linux-amd64", "hysteria-linux-arm64"):
            data = _standin("hysteria", VERSION=version, BROKEN=str(kind == "broken binary"))
            data += f"# build: {asset}\n".encode()
            files[HYSTERIA.format(version, asset)] = data
            digested = data + b"tampered" if kind == "mismatch" and asset == "hysteria-linux-amd64" else data
            hashes.append(f"{hashlib.sha256(digested).hexdigest()}  build/{asset}\n")
        if kind != "no hashes":
            files[HYSTERIA.format(version, "hashes.txt")] = "".join(hashes).encode()
    return files
