#include <iostream>

#include <fmt/format.h>

#include "base/flags.h"
#include "base/json_writer.h"
#include "cli/commands.h"
#include "cloud/region_name.h"
#include "cloud/session.h"
#include "launch/sni_check.h"

namespace vorn {

namespace {

JsonValue pointJSON(const SniPoint& p) {
  return JsonValue::record()
      .add("name", p.name)
      .add("ok", p.ok)
      .add("hard", p.hard)
      .add("detail", p.detail);
}

JsonValue checkJSON(const SniCheck& check) {
  JsonValue points = JsonValue::array();
  for (const SniPoint& p : check.points) points.push(pointJSON(p));
  return JsonValue::record()
      .add("domain", check.domain)
      .add("region", check.region)
      .add("address", check.address.empty() ? JsonValue() : JsonValue(check.address))
      .add("handshake_ms", check.handshake ? JsonValue(check.handshake->count()) : JsonValue())
      .add("in_region", check.inRegion ? JsonValue(*check.inRegion) : JsonValue())
      .add("points", std::move(points))
      .add("verdict", check.verdict());
}

}  // namespace

void cmdSniCheck(const Context& ctx, const Args& args) {
  std::string region = defaultRegion;
  bool json = false;
  FlagSet set("sni-check", std::cerr);
  set.add("region", &region, "AWS region whose address ranges the target's address is looked up in",
          checkRegionName);
  set.add("json", &json, "print the check as JSON");
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (positional.size() != 1) throw Error::usage("usage: vorn sni-check <domain> [flags]");
  SniCheck check = checkSNI(ctx, positional.front(), region);
  std::cout << (json ? marshalIndent(checkJSON(check)) + "\n" : sniCheckText(check)) << std::flush;
  // Warnings alone leave the site fit.
  if (!check.fit()) throw FlagExit{1};
}

}  // namespace vorn
