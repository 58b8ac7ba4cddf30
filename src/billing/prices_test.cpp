#include "billing/prices.h"

#include <gtest/gtest.h>

#include "base/files.h"
#include "billing/price_cache.h"
#include "cloud/cloud_test_fixture.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

constexpr std::int64_t day = 24 * 60 * 60;

class PriceLookupTest : public vorn::testing::CloudTest {
 protected:
  vorn::testing::TempDir temp;
  vorn::testing::ScopedHome home{temp.path()};
  std::string cachePath = priceCachePath(temp / ".vorn", "ap-northeast-2", "c7g.large");

  PriceLookup lookUp() { return currentPrices(ctx, session(), "ap-northeast-2", "c7g.large"); }
  std::size_t priceCalls() { return vorn::testing::callCount(fake(), "GetProducts"); }
  void deny() {
    fake().admin("POST", "config",
                 {{"credentials",
                   {{{"access_key", vorn::testing::fakeAccessKey},
                     {"secret_key", vorn::testing::fakeSecretKey},
                     {"deny", {"GetProducts"}}}}}});
  }
  // Cached prices of `instance` USD an hour, fetched `age` seconds ago.
  void cache(const char* instance, std::int64_t age) {
    Prices prices{Money::parse(instance), Money::parse("1"), Money::parse("1"), Money::parse("1")};
    Timestamp fetchedAt = Timestamp::now();
    fetchedAt.unixSeconds -= age;
    writePriceCache(cachePath, "ap-northeast-2", "c7g.large", {prices, fetchedAt});
  }
};

TEST_F(PriceLookupTest, FetchedOnceThenCachedForAWeek) {
  PriceLookup first = lookUp();
  ASSERT_TRUE(first.prices) << first.unknownReason;
  EXPECT_EQ(first.prices->instancePerHour, Money::parse("0.0816"));
  std::size_t calls = priceCalls();
  EXPECT_EQ(calls, 4u);
  EXPECT_EQ(vorn::testing::fileMode(cachePath), 0600);
  EXPECT_EQ(vorn::testing::fileMode(temp / ".vorn/cache"), 0700);

  PriceLookup again = lookUp();
  ASSERT_TRUE(again.prices);
  EXPECT_EQ(again.prices->transferOutPerGB, Money::parse("0.126"));
  EXPECT_EQ(priceCalls(), calls);

  // Six days on the cache still answers; eight days on the Price List does.
  cache("0.5", 6 * day);
  EXPECT_EQ(lookUp().prices->instancePerHour, Money::parse("0.5"));
  EXPECT_EQ(priceCalls(), calls);
  cache("0.5", 8 * day);
  EXPECT_EQ(lookUp().prices->instancePerHour, Money::parse("0.0816"));
  EXPECT_EQ(priceCalls(), 2 * calls);
  EXPECT_EQ(readPriceCache(cachePath)->prices.instancePerHour, Money::parse("0.0816"));
}

TEST_F(PriceLookupTest, ACacheFromTheFutureIsStale) {
  cache("0.5", -day);
  EXPECT_EQ(lookUp().prices->instancePerHour, Money::parse("0.0816"));
  EXPECT_EQ(priceCalls(), 4u);
}

TEST_F(PriceLookupTest, AnImplausibleCachedPriceIsNoPrice) {
  cache("1000000", day);
  EXPECT_EQ(cachedPrices("ap-northeast-2", "c7g.large").unknownReason,
            "read price cache " + cachePath +
                ": the instance price $1000000 per hour is beyond any AWS price");
  // Neither fresh nor a fallback when the Price List refuses.
  deny();
  PriceLookup refused = lookUp();
  EXPECT_FALSE(refused.prices);
  EXPECT_TRUE(refused.unknownReason.starts_with("the AWS Price List answered AccessDenied"));
}

TEST(ImplausiblePrice, FarAboveAnyAWSPrice) {
  Prices real{Money::parse("407.68"), Money::parse("0.19"), Money::parse("0.005"),
              Money::parse("0.154")};
  EXPECT_EQ(implausiblePrice(real), std::nullopt);
  struct Case {
    Money Prices::*member;
    const char* usd;
    const char* why;
  };
  for (const Case& c : std::initializer_list<Case>{
           {&Prices::instancePerHour, "1000.0000000001",
            "instance price $1000.0000000001 per hour is beyond any AWS price"},
           {&Prices::diskPerGBMonth, "5", "gp3 price $5 per GB-month is beyond any AWS price"},
           {&Prices::ipv4PerHour, "1.5", "public IPv4 price $1.5 per hour is beyond any AWS price"},
           {&Prices::transferOutPerGB, "922337203.6854775807",
            "data out price $922337203.6854775807 per GB is beyond any AWS price"},
       }) {
    Prices hostile = real;
    hostile.*c.member = Money::parse(c.usd);
    EXPECT_EQ(implausiblePrice(hostile), c.why);
  }
}

TEST_F(PriceLookupTest, ARefusalLeavesThePriceUnknownUnlessAnOlderOneIsCached) {
  deny();
  PriceLookup refused = lookUp();
  EXPECT_FALSE(refused.prices);
  EXPECT_EQ(refused.unknownReason,
            "the AWS Price List answered AccessDeniedException: User: "
            "arn:aws:iam::123456789012:user/fakecloud is not authorized to perform: "
            "pricing:GetProducts");
  EXPECT_TRUE(pathMissing(cachePath));

  cache("0.5", 30 * day);
  EXPECT_EQ(lookUp().prices->instancePerHour, Money::parse("0.5"));
}

TEST_F(PriceLookupTest, TheDryRunsLookUpReadsTheCacheAloneWhateverItsAge) {
  PriceLookup none = cachedPrices("ap-northeast-2", "c7g.large");
  EXPECT_FALSE(none.prices);
  EXPECT_EQ(none.unknownReason, "not cached yet: vorn up reads the prices from the AWS Price List");
  EXPECT_TRUE(pathMissing(temp / ".vorn"));
  cache("0.5", 30 * day);
  EXPECT_EQ(cachedPrices("ap-northeast-2", "c7g.large").prices->instancePerHour,
            Money::parse("0.5"));
  replaceFile(cachePath, "{\"fetched_at\": 3}", 0600);
  EXPECT_EQ(cachedPrices("ap-northeast-2", "c7g.large").unknownReason,
            "read price cache " + cachePath + ": no fetched_at text");
  // A broken cache is read again from AWS, and replaced.
  EXPECT_EQ(lookUp().prices->instancePerHour, Money::parse("0.0816"));
  EXPECT_EQ(priceCalls(), 4u);
}

TEST_F(PriceLookupTest, APriceListThatDoesNotAnswerHoldsUpNothingLong) {
  fake().fault("GetProducts", {{"action", "hang"}, {"times", nullptr}});
  auto start = std::chrono::steady_clock::now();
  PriceLookup late =
      currentPrices(ctx, session(), "ap-northeast-2", "c7g.large", std::chrono::seconds(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(late.prices);
  EXPECT_EQ(late.unknownReason, "the AWS Price List did not answer within 1s");
}

TEST_F(PriceLookupTest, AnInterruptIsNoUnknownPrice) {
  ctx.cancel();
  EXPECT_THROW(lookUp(), Error);
}

TEST_F(PriceLookupTest, CloudFrontsPricesAreCachedOnceForEveryRegion) {
  CdnPriceLookup none = cachedCdnPrices();
  EXPECT_EQ(none.unknownReason, "not cached yet: vorn up reads the prices from the AWS Price List");
  CdnPriceLookup first = currentCdnPrices(ctx, session("eu-west-1"));
  ASSERT_TRUE(first.prices) << first.unknownReason;
  EXPECT_EQ(first.prices->outPerGB, Money::parse("0.085"));
  std::string path = cdnPriceCachePath(temp / ".vorn");
  EXPECT_EQ(vorn::testing::fileMode(path), 0600);
  EXPECT_EQ(currentCdnPrices(ctx, session("ap-northeast-2")).prices->perRequest,
            Money::parse("0.000001"));
  EXPECT_EQ(cachedCdnPrices().prices->perRequest, Money::parse("0.000001"));
  EXPECT_EQ(priceCalls(), 2u);
  // A hostile cache counts as none, as the server's does.
  writeCdnPriceCache(path, {{Money::parse("0.085"), Money::parse("0.5")}, Timestamp::now()});
  EXPECT_EQ(cachedCdnPrices().unknownReason,
            "read price cache " + path +
                ": the CloudFront request price $0.5 per request is beyond any AWS price");
  EXPECT_EQ(currentCdnPrices(ctx, session()).prices->perRequest, Money::parse("0.000001"));
}

TEST(PriceCache, KeyedByRegionAndTypeAsFileNames) {
  EXPECT_EQ(priceCachePath("/h/.vorn", "eu-west-1", "c7g.large"),
            "/h/.vorn/cache/prices-eu-west-1-c7g.large.json");
  for (auto [region, type] : std::initializer_list<std::pair<const char*, const char*>>{
           {"eu-west-1", "../x"}, {"eu-west-1", ""}, {"EU", "t3.micro"}, {"a/b", "t3.micro"}}) {
    EXPECT_THROW(priceCachePath("/h/.vorn", region, type), Error) << region << " " << type;
  }
}

}  // namespace
}  // namespace vorn
