# Build settings: values of the implementer's choosing, each overridable
# with -D at configure time. The provisioning script carries its own copy of
# the shared ones; a test checks that both agree.
set(VORN_PRODUCT_URL "https://github.com/vorn-dev/vorn" CACHE STRING "product web address")
set(VORN_PACKAGE_MANAGER_URL "https://brew.sh" CACHE STRING "package manager web address shown in the sheet")
set(VORN_DOH_RESOLVER "1.1.1.1" CACHE STRING "DNS-over-HTTPS resolver IP of client configurations")
set(VORN_DEFAULT_SNI "www.microsoft.com" CACHE STRING "default cover domain")
set(VORN_RELEASE_HOST "https://github.com" CACHE STRING "release download host of Xray and Hysteria")
# Public IP-geolocation services, asked in this order about the caller's own
# address: 1 over HTTPS at /json/, 2 over HTTPS at /json, 3 over plain HTTP at
# /json/ (its free service has no HTTPS). Each label prefixes its errors.
set(VORN_GEO1_HOST "ipapi.co" CACHE STRING "first geolocation provider host")
set(VORN_GEO1_LABEL "ipapi.co" CACHE STRING "first geolocation provider label")
set(VORN_GEO2_HOST "ipinfo.io" CACHE STRING "second geolocation provider host")
set(VORN_GEO2_LABEL "ipinfo.io" CACHE STRING "second geolocation provider label")
set(VORN_GEO3_HOST "ip-api.com" CACHE STRING "third geolocation provider host")
set(VORN_GEO3_LABEL "ip-api.com" CACHE STRING "third geolocation provider label")
configure_file(${PROJECT_SOURCE_DIR}/src/settings.h.in ${PROJECT_BINARY_DIR}/generated/settings.h @ONLY)
