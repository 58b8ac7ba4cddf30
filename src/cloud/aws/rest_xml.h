// The REST-XML protocol (CloudFront): the operation's method and path with
// its labels escaped, a query, an XML document as the body, and the headers
// of the answer (ETag) beside its XML. Refusals are the query protocol's
// <ErrorResponse>, which parseXmlError reads.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "cloud/aws/http.h"
#include "cloud/aws/query.h"

namespace vorn::aws {

// One element of an XML body: text or children, never both.
struct XmlElement {
  std::string name;
  std::string text;
  std::vector<XmlElement> children;
  std::string xmlns;  // the namespace, on the document element only
};

XmlElement xmlLeaf(std::string name, std::string text);
XmlElement xmlNode(std::string name, std::vector<XmlElement> children);

// The element as botocore writes it: no declaration, no whitespace between
// elements, "&", "<" and ">" escaped in text.
std::string xmlSerialize(const XmlElement& element);

// The element tree under `node`, as read: element text where an element
// holds no elements, whitespace between elements dropped, the document
// element's namespace kept. What a read-modify-write call sends back.
XmlElement xmlElementOf(pugi::xml_node node);

using PathLabels = std::vector<std::pair<std::string, std::string>>;

// `pattern` ("/2020-05-31/distribution/{Id}/config") with each "{label}"
// replaced by its value, escaped as one path segment ("/" included). Throws
// when a label of the pattern has no value, or a value is empty.
std::string restPath(std::string_view pattern, const PathLabels& labels);

struct RestXmlCall {
  std::string method{};
  // The filled-in path, with any literal query of the operation's URI
  // ("/2020-05-31/distribution?WithTags").
  std::string path{};
  FormParams query{};  // the members bound to the query string
  Headers headers{};   // the members bound to headers ("If-Match")
  std::string body{};  // an XML document, or "" for none
};

// The request for `call` at `endpoint` (no trailing "/"): the query's
// pairs RFC 3986-encoded in their order, joined to any literal query, and a
// body marked as XML.
HttpRequest restXmlRequest(std::string_view endpoint, RestXmlCall call);

}  // namespace vorn::aws
