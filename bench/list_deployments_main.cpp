// "populate N" writes N records into $HOME's state directory; "list" reads
// them back with ListDeployments. bench/list_deployments.sh times "list".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "artifacts/state.h"
#include "payload/secrets.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "populate") == 0) {
    auto secrets = std::make_shared<const vorn::Secrets>(vorn::NewSecrets("www.example.com"));
    int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
      vorn::Deployment d;
      d.ID = fmt::format("{:08x}", static_cast<unsigned>(i) * 2654435761u);
      d.Region = "eu-central-1";
      d.InstanceType = "t3.micro";
      d.InstanceID = "i-0123456789abcdef0";
      d.SecurityGroupID = "sg-0123456789abcdef0";
      d.KeyName = "vorn-" + d.ID;
      d.KeyPath = "/home/operator/.vorn/vorn-" + d.ID + ".pem";
      d.KeyOwned = true;
      d.PublicIP = "203.0.113.7";
      d.SNI = "www.example.com";
      d.CreatedAt = {1714979289 + (i * 7919) % 100000, i * 1000, 0};
      d.Secrets = secrets;
      d.Save();
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
    return vorn::ListDeployments().empty() ? 1 : 0;
  }
  std::fprintf(stderr, "usage: bench_list_deployments populate N | list\n");
  return 2;
}
