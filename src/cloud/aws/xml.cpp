#include "cloud/aws/xml.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vorn::aws {

XmlDocument XmlDocument::parse(std::string_view text) {
  XmlDocument result;
  result.doc_ = std::make_shared<pugi::xml_document>();
  auto parsed = result.doc_->load_buffer(text.data(), text.size());
  if (!parsed) {
    throw errorf("XML syntax error at offset {}: {}", parsed.offset, parsed.description());
  }
  if (!result.root()) throw Error("XML document has no root element");
  return result;
}

std::vector<pugi::xml_node> xmlSelect(pugi::xml_node node, std::string_view path) {
  std::vector<pugi::xml_node> current = {node};
  while (!path.empty() && !current.empty()) {
    auto slash = path.find('/');
    std::string name(path.substr(0, slash));
    path = slash == std::string_view::npos ? "" : path.substr(slash + 1);
    std::vector<pugi::xml_node> next;
    for (pugi::xml_node parent : current) {
      for (pugi::xml_node child : parent.children(name.c_str())) next.push_back(child);
    }
    current = std::move(next);
  }
  return current;
}

std::string xmlText(pugi::xml_node node, std::string_view path) {
  auto found = xmlSelect(node, path);
  return found.empty() ? "" : found.front().text().get();
}

}  // namespace vorn::aws
