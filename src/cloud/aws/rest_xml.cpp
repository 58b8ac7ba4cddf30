#include "cloud/aws/rest_xml.h"

#include <algorithm>

#include "base/error.h"
#include "cloud/aws/url.h"

namespace vorn::aws {

namespace {

std::string escapeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

void write(const XmlElement& element, std::string& out) {
  out += '<' + element.name;
  if (!element.xmlns.empty()) out += " xmlns=\"" + escapeText(element.xmlns) + '"';
  if (element.text.empty() && element.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += escapeText(element.text);
  for (const XmlElement& child : element.children) write(child, out);
  out += "</" + element.name + '>';
}

}  // namespace

XmlElement xmlLeaf(std::string name, std::string text) {
  return {std::move(name), std::move(text), {}, {}};
}

XmlElement xmlNode(std::string name, std::vector<XmlElement> children) {
  return {std::move(name), {}, std::move(children), {}};
}

std::string xmlSerialize(const XmlElement& element) {
  std::string out;
  write(element, out);
  return out;
}

XmlElement xmlElementOf(pugi::xml_node node) {
  XmlElement element{node.name(), {}, {}, node.attribute("xmlns").value()};
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) element.children.push_back(xmlElementOf(child));
  }
  if (element.children.empty()) element.text = node.child_value();
  return element;
}

std::string restPath(std::string_view pattern, const PathLabels& labels) {
  std::string out;
  while (!pattern.empty()) {
    auto open = pattern.find('{');
    out += pattern.substr(0, open);
    if (open == std::string_view::npos) break;
    auto close = pattern.find('}', open);
    if (close == std::string_view::npos) throw errorf("unclosed label in {}", pattern);
    std::string_view label = pattern.substr(open + 1, close - open - 1);
    auto value = std::find_if(labels.begin(), labels.end(),
                              [&](const auto& pair) { return pair.first == label; });
    if (value == labels.end() || value->second.empty()) {
      throw errorf("the path needs a value for {}", label);
    }
    out += uriEncode(value->second);
    pattern.remove_prefix(close + 1);
  }
  return out;
}

HttpRequest restXmlRequest(std::string_view endpoint, RestXmlCall call) {
  std::string url = std::string(endpoint) + call.path;
  char separator = call.path.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [key, value] : call.query) {
    url += separator + uriEncode(key) + "=" + uriEncode(value);
    separator = '&';
  }
  HttpRequest request{std::move(call.method), std::move(url), std::move(call.headers),
                      std::move(call.body)};
  if (!request.body.empty()) setHeader(request.headers, "Content-Type", "application/xml");
  return request;
}

}  // namespace vorn::aws
