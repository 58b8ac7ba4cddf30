#include "regions/catalogue.h"

namespace vorn {

const std::array<Region, 31> Regions = {{
    {"af-south-1", "Cape Town", "ZA", -33.93, 18.42, true},
    {"ap-east-1", "Hong Kong", "HK", 22.32, 114.17, true},
    {"ap-northeast-1", "Tokyo", "JP", 35.69, 139.69, false},
    {"ap-northeast-2", "Seoul", "KR", 37.57, 126.98, false},
    {"ap-northeast-3", "Osaka", "JP", 34.69, 135.5, false},
    {"ap-south-1", "Mumbai", "IN", 19.08, 72.88, false},
    {"ap-south-2", "Hyderabad", "IN", 17.39, 78.49, true},
    {"ap-southeast-1", "Singapore", "SG", 1.35, 103.82, false},
    {"ap-southeast-2", "Sydney", "AU", -33.87, 151.21, false},
    {"ap-southeast-3", "Jakarta", "ID", -6.21, 106.85, true},
    {"ap-southeast-4", "Melbourne", "AU", -37.81, 144.96, true},
    {"ap-southeast-5", "Malaysia", "MY", 3.14, 101.69, true},
    {"ca-central-1", "Montreal", "CA", 45.5, -73.57, false},
    {"ca-west-1", "Calgary", "CA", 51.05, -114.07, true},
    {"eu-central-1", "Frankfurt", "DE", 50.11, 8.68, false},
    {"eu-central-2", "Zurich", "CH", 47.38, 8.54, true},
    {"eu-north-1", "Stockholm", "SE", 59.33, 18.07, false},
    {"eu-south-1", "Milan", "IT", 45.46, 9.19, true},
    {"eu-south-2", "Spain", "ES", 41.65, -0.89, true},
    {"eu-west-1", "Ireland", "IE", 53.34, -6.27, false},
    {"eu-west-2", "London", "GB", 51.51, -0.13, false},
    {"eu-west-3", "Paris", "FR", 48.86, 2.35, false},
    {"il-central-1", "Tel Aviv", "IL", 32.07, 34.78, true},
    {"me-central-1", "UAE", "AE", 25.2, 55.27, true},
    {"me-south-1", "Bahrain", "BH", 26.07, 50.55, true},
    {"mx-central-1", "Mexico", "MX", 19.43, -99.13, true},
    {"sa-east-1", "Sao Paulo", "BR", -23.55, -46.63, false},
    {"us-east-1", "N. Virginia", "US", 38.94, -77.45, false},
    {"us-east-2", "Ohio", "US", 40.42, -82.91, false},
    {"us-west-1", "N. California", "US", 37.78, -122.42, false},
    {"us-west-2", "Oregon", "US", 45.84, -119.7, false},
}};

std::optional<Region> RegionByCode(std::string_view code) {
  for (const Region& region : Regions) {
    if (region.Code == code) return region;
  }
  return std::nullopt;
}

}  // namespace vorn
