#include "regions/geo_answers.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/error_of.h"

namespace vorn {
namespace {

using Parse = Location (*)(std::string_view);

TEST(GeoAnswers, ReadTheKeysOfEachShapeInAnyLetterCase) {
  struct Case {
    Parse parse;
    std::string body;
    Location want;
  } cases[] = {
      {parseIpapiCo,
       R"({"ip":"1.2.3.4","city":"Seoul","country":"KR","country_code":"KR","country_name":"South Korea",
           "in_eu":false,"latitude":37.5665,"longitude":126.978,"country_area":98480.0})",
       {"KR", "Seoul", 37.5665, 126.978}},
      {parseIpinfo,
       R"({"ip":"1.2.3.4","city":"Tokyo","country":"JP","loc":"35.6895,139.6917","org":"AS1 X"})",
       {"JP", "Tokyo", 35.6895, 139.6917}},
      {parseIpinfo, R"({"country":"JP","loc":"  35.5 ,\t-139 "})", {"JP", "", 35.5, -139}},
      {parseIpApi,
       R"({"status":"success","country":"Germany","countryCode":"DE","city":"Berlin","lat":52.52,"lon":13.405})",
       {"DE", "Berlin", 52.52, 13.405}},
      {parseIpApi,
       R"({"COUNTRYCODE":"de","City":"Bonn","LAT":50.7,"Lon":7.1})",
       {"de", "Bonn", 50.7, 7.1}},
      // Missing keys and null leave fields empty.
      {parseIpapiCo, R"({"country_code":"KR","city":null,"latitude":1})", {"KR", "", 1, 0}},
      {parseIpApi, R"({"status":"fail","message":"reserved range","query":"127.0.0.1"})", {}},
  };
  for (const Case& c : cases) {
    Location got = c.parse(c.body);
    EXPECT_EQ(got.Country, c.want.Country) << c.body;
    EXPECT_EQ(got.City, c.want.City) << c.body;
    EXPECT_EQ(got.Lat, c.want.Lat) << c.body;
    EXPECT_EQ(got.Lon, c.want.Lon) << c.body;
  }
}

TEST(GeoAnswers, FailOnWrongTypesBadJsonAndBadLoc) {
  struct Case {
    Parse parse;
    std::string body, error;
  } cases[] = {
      {parseIpapiCo, R"({"country_code":"KR","latitude":"37.5"})",
       "json: cannot unmarshal string into field latitude of type float64"},
      {parseIpApi, R"({"countryCode":49,"lat":1,"lon":2})",
       "json: cannot unmarshal number into field countryCode of type string"},
      {parseIpinfo, R"({"country":"JP","loc":[35,139]})",
       "json: cannot unmarshal array into field loc of type string"},
      {parseIpapiCo, "<html>rate limited</html>",
       "invalid character '<' looking for beginning of value"},
      {parseIpapiCo, R"({"country_code":"KR")", "unexpected end of JSON input"},
      {parseIpinfo, R"({"country":"JP","loc":"35.6895 139.6917"})",
       R"(unexpected loc "35.6895 139.6917")"},
      {parseIpinfo, R"({"country":"JP"})", R"(unexpected loc "")"},
      {parseIpinfo, R"({"country":"JP","loc":"35.6,139.6,0"})",
       R"(unparseable loc "35.6,139.6,0")"},
      {parseIpinfo, R"({"country":"JP","loc":"north,139.6"})", R"(unparseable loc "north,139.6")"},
      {parseIpinfo, R"({"country":"JP","loc":"nan,inf"})", R"(unparseable loc "nan,inf")"},
      {parseIpinfo, R"({"country":"JP","loc":"1,\u001b[2J"})", R"(unparseable loc "1,\x1b[2J")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::errorOf([&] { c.parse(c.body); }), c.error) << c.body;
}

TEST(GeoAnswers, UsableNeedsACountryAndAPosition) {
  EXPECT_TRUE((Location{"KR", "", 0, 126.9}).usable());
  EXPECT_TRUE((Location{"GH", "", 5.6, 0}).usable());
  EXPECT_FALSE((Location{"GH", "Null Island", 0, 0}).usable());
  EXPECT_FALSE((Location{"", "Seoul", 37.5, 126.9}).usable());
}

}  // namespace
}  // namespace vorn
