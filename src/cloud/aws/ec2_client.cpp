#include "cloud/aws/ec2_client.h"

#include "cloud/aws/query.h"

namespace vorn::aws {

Ec2Client::Ec2Client(ClientConfig config) : client_({"EC2", "ec2"}, std::move(config)) {}

XmlDocument Ec2Client::call(const Context& ctx, std::string_view action,
                            const nlohmann::json& params) const {
  std::string name(action);
  OperationCall call{name, {}, parseXmlError, {}};
  try {
    call.request = formRequest(client_.url("/"), ec2QueryParams(action, params));
  } catch (const Error& e) {
    throw wrapf(e, "operation error EC2: {}, serialization failed: ", name);
  }
  return client_.sendAndDecode(ctx, call, [&](const HttpResponse& response) {
    XmlDocument doc = XmlDocument::parse(response.body);
    if (doc.root().name() != name + "Response") {
      throw errorf("unexpected <{}> where <{}Response> belongs", doc.root().name(), name);
    }
    return doc;
  });
}

}  // namespace vorn::aws
