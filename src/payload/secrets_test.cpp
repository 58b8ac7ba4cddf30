#include "payload/secrets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>
#include <set>

#include "base/encoding.h"
#include "base/error.h"
#include "support/error_of.h"
#include "support/run_tool.h"

namespace vorn {
namespace {

using testing::errorOf;
using testing::runTool;

bool onlyURLSafe(const std::string& s) { return std::regex_match(s, std::regex("[A-Za-z0-9_-]*")); }

TEST(Secrets, FieldsHaveTheirForms) {
  Secrets s = NewSecrets("www.example.com");
  std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(s.UUIDPhone, uuid)) << s.UUIDPhone;
  EXPECT_TRUE(std::regex_match(s.UUIDLaptop, uuid)) << s.UUIDLaptop;
  EXPECT_TRUE(std::regex_match(s.ShortIDPhone, std::regex("[0-9a-f]{16}")));
  EXPECT_TRUE(std::regex_match(s.ShortIDLaptop, std::regex("[0-9a-f]{16}")));
  EXPECT_TRUE(std::regex_match(s.HY2Password, std::regex("[A-Za-z0-9]{24}")));
  EXPECT_TRUE(std::regex_match(s.HY2ObfsPassword, std::regex("[A-Za-z0-9]{24}")));
  EXPECT_EQ(s.RealityPrivateKey.size(), 43u);
  EXPECT_EQ(s.RealityPublicKey.size(), 43u);
  for (const auto* field :
       {&s.UUIDPhone, &s.UUIDLaptop, &s.ShortIDPhone, &s.ShortIDLaptop, &s.RealityPrivateKey,
        &s.RealityPublicKey, &s.HY2Password, &s.HY2ObfsPassword}) {
    EXPECT_TRUE(onlyURLSafe(*field)) << *field;  // the user data quotes them unchecked
  }
  EXPECT_TRUE(s.CertPEM.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(s.KeyPEM.starts_with("-----BEGIN EC PRIVATE KEY-----\n"));
  EXPECT_TRUE(s.KeyPEM.ends_with("-----END EC PRIVATE KEY-----\n"));
  EXPECT_TRUE(std::regex_match(s.CertPin, std::regex("([0-9A-F]{2}:){31}[0-9A-F]{2}")));
}

TEST(Secrets, TwoSetsShareNothing) {
  Secrets a = NewSecrets("example.com");
  Secrets b = NewSecrets("example.com");
  EXPECT_NE(a.UUIDPhone, a.UUIDLaptop);
  EXPECT_NE(a.ShortIDPhone, a.ShortIDLaptop);
  EXPECT_NE(a.HY2Password, a.HY2ObfsPassword);
  for (auto field : {&Secrets::UUIDPhone, &Secrets::ShortIDPhone, &Secrets::RealityPrivateKey,
                     &Secrets::HY2Password, &Secrets::KeyPEM, &Secrets::CertPin}) {
    EXPECT_NE(a.*field, b.*field);
  }
}

TEST(Reality, KeysAreClampedAndMatchAnIndependentX25519) {
  auto [priv, pub] = GenerateRealityKeypair();
  auto raw = decodeBase64RawURL(priv);
  ASSERT_TRUE(raw);
  ASSERT_EQ(raw->size(), 32u);
  EXPECT_EQ((*raw)[0] & 0x07, 0);
  EXPECT_EQ((*raw)[31] & 0x80, 0);
  EXPECT_EQ((*raw)[31] & 0x40, 0x40);
  EXPECT_EQ(realityKeysFromPrivate(*raw), std::make_pair(priv, pub));

  auto python = runTool(
      "/usr/bin/python3 -c 'import sys,base64;"
      "from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey as K;"
      "from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat;"
      "k=sys.stdin.read().strip(); k=base64.urlsafe_b64decode(k+\"=\");"
      "print(base64.urlsafe_b64encode(K.from_private_bytes(k).public_key().public_bytes(Encoding.Raw, PublicFormat.Raw))."
      "decode().rstrip(\"=\"))'",
      priv);
  ASSERT_EQ(python.status, 0);
  EXPECT_EQ(python.output, pub + "\n");
}

TEST(Reality, RejectsWrongLengths) {
  for (std::size_t n : {31u, 33u}) {
    try {
      realityKeysFromPrivate(std::string(n, 'a'));
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "reality private key must be 32 bytes, got " + std::to_string(n));
    }
  }
}

TEST(Password, AlphabetIsUsedWithoutBias) {
  EXPECT_EQ(randomPassword(0), "");
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<int, 62> counts{};
  const int draws = 62 * 2000;
  for (char c : randomPassword(draws)) {
    auto at = alphabet.find(c);
    ASSERT_NE(at, std::string::npos);
    ++counts[at];
  }
  // Chi-square with 61 degrees of freedom; a byte reduced modulo 62 (the
  // first 8 characters 25% likelier) scores in the thousands, chance alone
  // above 150 about once in 10^9 runs.
  double expected = draws / 62.0, chi = 0;
  for (int n : counts) chi += (n - expected) * (n - expected) / expected;
  EXPECT_LT(chi, 150.0);
}

struct CertView {
  std::string text;
  std::string fingerprint;
};

CertView inspect(const std::string& pem) {
  auto text = runTool("openssl x509 -noout -text", pem);
  auto fp = runTool("openssl x509 -noout -fingerprint -sha256", pem);
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(fp.status, 0);
  return {text.output, fp.output};
}

TEST(Certificate, OpenSSLAcceptsItAndAgreesOnThePin) {
  Certificate cert = GenerateCert("www.example.com");
  CertView view = inspect(cert.certPEM);
  EXPECT_EQ(view.fingerprint, "sha256 Fingerprint=" + cert.pin + "\n");
  EXPECT_NE(view.text.find("Subject: CN = www.example.com\n"), std::string::npos) << view.text;
  EXPECT_NE(view.text.find("Issuer: CN = www.example.com\n"), std::string::npos);
  EXPECT_NE(view.text.find("DNS:www.example.com, DNS:example.com\n"), std::string::npos);
  EXPECT_NE(view.text.find("Digital Signature, Certificate Sign\n"), std::string::npos);
  EXPECT_NE(view.text.find("CA:TRUE\n"), std::string::npos);
  EXPECT_NE(view.text.find("ecdsa-with-SHA256"), std::string::npos);
  EXPECT_NE(view.text.find("NIST CURVE: P-256"), std::string::npos);
  EXPECT_EQ(view.text.find("Extended Key Usage"), std::string::npos);

  auto verify = runTool("f=$(mktemp); cat > $f; openssl verify -CAfile $f $f", cert.certPEM);
  EXPECT_EQ(verify.status, 0) << verify.output;
  // The key belongs to the certificate.
  auto keyPub = runTool("openssl ec -pubout 2>/dev/null", cert.keyPEM);
  auto certPub = runTool("openssl x509 -noout -pubkey", cert.certPEM);
  EXPECT_EQ(keyPub.output, certPub.output);
}

TEST(Certificate, OnlyALowerCaseWwwPrefixAddsTheApex) {
  struct Case {
    const char* sni;
    const char* names;
  } cases[] = {
      {"example.com", "DNS:example.com\n"},
      {"WWW.example.com", "DNS:WWW.example.com\n"},
      {"www.", "DNS:www., DNS:\n"},
      {"wwwexample.com", "DNS:wwwexample.com\n"},
  };
  for (const auto& c : cases) {
    auto text = inspect(GenerateCert(c.sni).certPEM).text;
    auto at = text.find("Subject Alternative Name:");
    ASSERT_NE(at, std::string::npos) << c.sni;
    auto line = text.substr(text.find("DNS:", at));
    EXPECT_EQ(line.substr(0, line.find('\n') + 1), c.names) << c.sni;
  }
}

TEST(Certificate, ANameOpenSSLRefusesIsAnError) {
  // A common name holds at most 64 characters.
  std::string longest(60, 'a'), tooLong(65, 'a');
  longest += ".com";
  EXPECT_NE(inspect(GenerateCert(longest).certPEM).text.find("Subject: CN = " + longest + "\n"),
            std::string::npos);
  std::string message = errorOf([&] { GenerateCert(tooLong); });
  EXPECT_EQ(message.rfind("create certificate: ", 0), 0u) << message;
}

TEST(Certificate, ValidFromAnHourAgoForTenCalendarYears) {
  Certificate cert = GenerateCert("example.com");
  auto dates = runTool(
      "/usr/bin/python3 -c 'import sys; from cryptography import x509;"
      "c=x509.load_pem_x509_certificate(sys.stdin.read().encode());"
      "print(c.not_valid_before.isoformat(), c.not_valid_after.isoformat(), c.serial_number < "
      "2**128)'",
      cert.certPEM);
  ASSERT_EQ(dates.status, 0);
  std::istringstream in(dates.output);
  std::string before, after, serialOK;
  in >> before >> after >> serialOK;
  EXPECT_EQ(serialOK, "True");
  // not-after = (not-before + 1h) + 10 years: same month, day and minute.
  int by, bm, bd, bh, bmin, ay, am, ad, ah, amin;
  std::sscanf(before.c_str(), "%d-%d-%dT%d:%d", &by, &bm, &bd, &bh, &bmin);
  std::sscanf(after.c_str(), "%d-%d-%dT%d:%d", &ay, &am, &ad, &ah, &amin);
  std::tm t{};
  t.tm_year = by - 1900, t.tm_mon = bm - 1, t.tm_mday = bd, t.tm_hour = bh + 1, t.tm_min = bmin;
  std::time_t plusHour = timegm(&t);
  gmtime_r(&plusHour, &t);
  EXPECT_EQ(ay, t.tm_year + 1900 + 10);
  EXPECT_EQ(am, t.tm_mon + 1);
  EXPECT_EQ(ad, t.tm_mday);
  EXPECT_EQ(ah, t.tm_hour);
  EXPECT_EQ(amin, t.tm_min);
  std::time_t now = std::time(nullptr);
  EXPECT_LE(std::abs(static_cast<double>(plusHour - now)), 120.0);
}

}  // namespace
}  // namespace vorn
