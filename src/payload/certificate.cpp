// The self-signed certificate of the Hysteria 2 listener. Clients pin it, so
// it only has to be well formed, not trusted by anyone.
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <vector>

#include "base/crypto.h"
#include "base/error.h"
#include "payload/secrets.h"

namespace vorn {

namespace {

template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;
using Bio = Owned<BIO, BIO_free_all>;
using Names = Owned<GENERAL_NAMES, GENERAL_NAMES_free>;
using BasicConstraints = Owned<BASIC_CONSTRAINTS, BASIC_CONSTRAINTS_free>;
using KeyUsage = Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free>;
using Bignum = Owned<BIGNUM, BN_free>;

// Ten calendar years on, normalised like Go's AddDate (29 February of a
// non-leap year becomes 1 March).
std::time_t addYears(std::time_t t, int years) {
  std::tm parts{};
  gmtime_r(&t, &parts);
  parts.tm_year += years;
  return timegm(&parts);
}

void setSerial(X509* cert) {
  std::string bytes;
  try {
    bytes = randomBytes(16);
  } catch (const Error& e) {
    throw Error("generate serial: ", e);
  }
  Bignum serial(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), 16, nullptr));
  if (!serial || BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) == nullptr) {
    throw Error("generate serial: ", openSSLError());
  }
}

// Every step of building the certificate goes through here: OpenSSL reports
// failure only in its results, and an unchecked one leaves a certificate
// without its name.
void check(bool ok) {
  if (!ok) throw Error("create certificate: ", openSSLError());
}

void setCommonName(X509* cert, std::string_view sni) {
  X509_NAME* subject = X509_get_subject_name(cert);
  check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(sni.data()),
                                   static_cast<int>(sni.size()), -1, 0) == 1);
  check(X509_set_issuer_name(cert, subject) == 1);
}

void addDNSNames(X509* cert, std::string_view sni) {
  std::vector<std::string_view> names{sni};
  if (sni.size() >= 4 && sni.substr(0, 4) == "www.") names.push_back(sni.substr(4));
  Names general(GENERAL_NAMES_new());
  check(general != nullptr);
  for (auto name : names) {
    Owned<GENERAL_NAME, GENERAL_NAME_free> entry(GENERAL_NAME_new());
    Owned<ASN1_IA5STRING, ASN1_IA5STRING_free> text(ASN1_IA5STRING_new());
    check(entry && text &&
          ASN1_STRING_set(text.get(), name.data(), static_cast<int>(name.size())) == 1);
    GENERAL_NAME_set0_value(entry.get(), GEN_DNS, text.release());
    check(sk_GENERAL_NAME_push(general.get(), entry.get()) > 0);
    entry.release();
  }
  check(X509_add1_ext_i2d(cert, NID_subject_alt_name, general.get(), 0, X509V3_ADD_DEFAULT) == 1);
}

void addCAExtensions(X509* cert) {
  KeyUsage usage(ASN1_BIT_STRING_new());
  check(usage && ASN1_BIT_STRING_set_bit(usage.get(), 0, 1) == 1 &&  // digitalSignature
        ASN1_BIT_STRING_set_bit(usage.get(), 5, 1) == 1);            // keyCertSign
  check(X509_add1_ext_i2d(cert, NID_key_usage, usage.get(), 1, X509V3_ADD_DEFAULT) == 1);
  BasicConstraints constraints(BASIC_CONSTRAINTS_new());
  check(constraints != nullptr);
  constraints->ca = 0xFF;
  int added =
      X509_add1_ext_i2d(cert, NID_basic_constraints, constraints.get(), 1, X509V3_ADD_DEFAULT);
  check(added == 1);
}

std::string readBio(BIO* bio) {
  char* data = nullptr;
  long length = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(length));
}

template <typename Write>
std::string pem(Write write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || !write(bio.get())) throw openSSLError();
  return readBio(bio.get());
}

}  // namespace

Certificate GenerateCert(std::string_view sni) {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) throw Error("generate ec key: ", openSSLError());

  Cert cert(X509_new());
  check(cert && X509_set_version(cert.get(), X509_VERSION_3) == 1);
  setSerial(cert.get());
  setCommonName(cert.get(), sni);
  std::time_t now = std::time(nullptr);
  check(X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, -3600, &now) != nullptr &&
        ASN1_TIME_set(X509_getm_notAfter(cert.get()), addYears(now, 10)) != nullptr &&
        X509_set_pubkey(cert.get(), key.get()) == 1);
  addCAExtensions(cert.get());
  addDNSNames(cert.get(), sni);
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0);

  int derLength = i2d_X509(cert.get(), nullptr);
  check(derLength > 0);
  std::string der(static_cast<std::size_t>(derLength), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  check(i2d_X509(cert.get(), &out) == derLength);

  Certificate result;
  result.certPEM = pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()) == 1; });
  try {
    // The "traditional" writer emits SEC 1 ("EC PRIVATE KEY") for EC keys;
    // without its optional public point, which every reader derives from the
    // private scalar, the key takes 90 fewer bytes of the user data.
    check(EVP_PKEY_set_int_param(key.get(), OSSL_PKEY_PARAM_EC_INCLUDE_PUBLIC, 0) == 1);
    result.keyPEM = pem([&](BIO* bio) {
      return PEM_write_bio_PrivateKey_traditional(bio, key.get(), nullptr, nullptr, 0, nullptr,
                                                  nullptr) == 1;
    });
  } catch (const Error& e) {
    throw Error("marshal ec key: ", e);
  }
  result.pin = fingerprintSHA256(der);
  return result;
}

}  // namespace vorn
