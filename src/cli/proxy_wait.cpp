#include "cli/proxy_wait.h"

#include <iostream>
#include <string>
#include <vector>

#include <fmt/ostream.h>

#include "launch/left_running.h"
#include "launch/probe.h"
#include "launch/provision_watch.h"

namespace vorn {

namespace {

void printConsoleTail(const ProvisionWatch& watch, const std::string& id) {
  std::vector<std::string> tail = watch.tail();
  if (tail.empty()) return;
  fmt::print(std::cerr, "    the console's last lines ('vorn logs {}' shows more):\n", id);
  for (const std::string& line : tail) fmt::print(std::cerr, "      {}\n", line);
}

}  // namespace

void waitForProxyOrWarn(const Context& ctx, const AWS& session, const Deployment& record,
                        Duration timeout) {
  std::cout << "==> waiting for provisioning to finish (a few minutes)" << std::endl;
  ProvisionWatch watch(session, record.InstanceID, std::cout);
  try {
    waitForProxy(ctx, record.PublicIP, record.SNI, timeout, aws::Timing::real(),
                 [&] { watch.round(ctx); });
    std::cout << "    proxy is answering on TCP 443" << std::endl;
  } catch (const ProvisioningFailed& e) {
    fmt::print(std::cerr, "    {}\n", e.message());
    printConsoleTail(watch, record.ID);
    throw errorf(
        "the server could not install the proxy; it and its record are kept: look again "
        "with 'vorn logs {}', remove it with 'vorn down {}'",
        record.ID, record.ID);
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw Error::withNotice(e, leftRunningNotice(record));
    fmt::print(std::cerr, "    warning: {}\n", e.message());
    printConsoleTail(watch, record.ID);
    fmt::print(std::cerr, "    the box may still be installing; retry with 'vorn status {}'\n",
               record.ID);
  }
}

}  // namespace vorn
