#include "cloud/aws/query.h"

#include <algorithm>

#include "base/encoding.h"
#include "cloud/aws/ec2_model.h"
#include "cloud/aws/xml.h"

namespace vorn::aws {

namespace {

using nlohmann::json;

const json& ec2Model() {
  static const json model = json::parse(ec2ModelText());
  return model;
}

std::string queryEscape(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Walks `value` along the model's `shapeName`, adding one pair per scalar.
class Ec2Flattener {
 public:
  explicit Ec2Flattener(std::string_view operation) : operation_(operation) {}

  void add(const json& value, const std::string& shapeName, const std::string& key) {
    if (value.is_null()) return;
    const json& shape = ec2Model()["shapes"].at(shapeName);
    const std::string& type = shape["type"].get_ref<const std::string&>();
    if (type == "structure") {
      addStructure(value, shape, key);
    } else if (type == "list") {
      require(value.is_array(), key, "a list");
      int index = 0;
      for (const json& element : value) {
        add(element, shape["member"], key + "." + std::to_string(++index));
      }
    } else if (type == "boolean") {
      require(value.is_boolean(), key, "a boolean");
      pairs_.emplace_back(key, value.get<bool>() ? "true" : "false");
    } else if (type == "integer" || type == "long") {
      require(value.is_number_integer(), key, "an integer");
      pairs_.emplace_back(key, value.dump());
    } else if (type == "float" || type == "double") {
      require(value.is_number(), key, "a number");
      pairs_.emplace_back(key, value.dump());
    } else if (type == "blob") {
      require(value.is_string(), key, "bytes");
      pairs_.emplace_back(key, base64Std(value.get_ref<const std::string&>()));
    } else {
      require(value.is_string(), key, "a string");
      pairs_.emplace_back(key, value.get<std::string>());
    }
  }

  FormParams take() { return std::move(pairs_); }

 private:
  void addStructure(const json& value, const json& shape, const std::string& key) {
    require(value.is_object(), key, "a structure");
    const json& members = shape["members"];
    for (const auto& [name, member] : value.items()) {
      auto spec = members.find(name);
      if (spec == members.end()) {
        throw errorf("EC2 {}: unknown parameter {}", operation_,
                     key.empty() ? name : key + "." + name);
      }
      std::string wire = (*spec)[0];
      add(member, (*spec)[1], key.empty() ? wire : key + "." + wire);
    }
  }

  void require(bool ok, const std::string& key, std::string_view what) const {
    if (!ok) throw errorf("EC2 {}: parameter {} must be {}", operation_, key, what);
  }

  std::string operation_;
  FormParams pairs_;
};

}  // namespace

std::string formEncode(FormParams params) {
  std::stable_sort(params.begin(), params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [key, value] : params) {
    if (!out.empty()) out += '&';
    out += queryEscape(key) + "=" + queryEscape(value);
  }
  return out;
}

HttpRequest formRequest(std::string url, FormParams params) {
  return {"POST",
          std::move(url),
          {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
          formEncode(std::move(params))};
}

FormParams ec2QueryParams(std::string_view operation, const nlohmann::json& params) {
  const json& model = ec2Model();
  auto input = model["operations"].find(operation);
  if (input == model["operations"].end()) {
    throw errorf("EC2 {}: operation not in the client's model", operation);
  }
  Ec2Flattener flattener(operation);
  if (!input->is_null()) flattener.add(params, *input, "");
  FormParams pairs = flattener.take();
  pairs.emplace_back("Action", std::string(operation));
  pairs.emplace_back("Version", model["version"]);
  return pairs;
}

ServiceFault parseXmlError(const HttpResponse& response) {
  ServiceFault fault{
      .code = "UnknownError", .message = "UnknownError", .httpStatus = response.status};
  try {
    XmlDocument doc = XmlDocument::parse(response.body);
    pugi::xml_node root = doc.root();
    auto errors = xmlSelect(root, "Errors/Error");
    if (errors.empty()) errors = xmlSelect(root, "Error");
    if (!errors.empty() && !xmlText(errors.front(), "Code").empty()) {
      fault.code = xmlText(errors.front(), "Code");
      fault.message = xmlText(errors.front(), "Message");
    }
    fault.requestID = xmlText(root, "RequestID");
    if (fault.requestID.empty()) fault.requestID = xmlText(root, "RequestId");
  } catch (const Error&) {
    // Not XML (a proxy's page, an empty body): the status still tells.
  }
  return fault;
}

}  // namespace vorn::aws
