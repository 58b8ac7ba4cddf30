/*
 * Turns an action and its JSON parameters into a signed form request and parses the XML answer,
 * accepting it only if the root element is named after the action. Errors raised while building
 * the request are wrapped as serialization failures, before anything is sent.
 */
#include "cloud/aws/ec2_client.h"

#include "cloud/aws/query.h"

namespace vorn::aws {

namespace {

// Decides by name prefix which actions a dry-run client sends unchanged: DescribeVpcs passes as
// is, while TerminateInstances gets DryRun.
bool readsOnly(std::string_view action) {
  return action.starts_with("Describe") || action.starts_with("Get");
}

}  // namespace

Ec2Client::Ec2Client(ClientConfig config) : client_({"EC2", "ec2"}, std::move(config)) {}

XmlDocument Ec2Client::call(const Context& ctx, std::string_view action,
                            const nlohmann::json& params) const {
  std::string name(action);
  OperationCall call{name, {}, parseXmlError, {}};
  try {
    // Works on a copy, so the caller's parameters never gain the DryRun entry.
    nlohmann::json sent = params;
    if (client_.config().dryRunChanges && !readsOnly(action)) sent["DryRun"] = true;
    call.request = formRequest(client_.url("/"), ec2QueryParams(action, sent));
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
