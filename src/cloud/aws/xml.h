// Reading AWS XML answers by path. EC2 nests lists as <xSet><item>, and the
// same names (item, tagSet, groupSet) recur at several depths, so answers
// are read by explicit paths from a known node rather than by search.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace vorn::aws {

// A parsed document; copies share it, and nodes stay valid while any copy lives.
class XmlDocument {
 public:
  // Throws when `text` is not well-formed XML.
  static XmlDocument parse(std::string_view text);

  // The document element, e.g. <DescribeVpcsResponse>.
  pugi::xml_node root() const& { return doc_->document_element(); }
  // A temporary document would free its nodes at once.
  pugi::xml_node root() const&& = delete;

 private:
  XmlDocument() = default;
  std::shared_ptr<pugi::xml_document> doc_;
};

// Every element reached from `node` by `path`, a "/"-separated list of
// element names, fanning out where names repeat:
// xmlSelect(root, "reservationSet/item/instancesSet/item") yields all instances.
std::vector<pugi::xml_node> xmlSelect(pugi::xml_node node, std::string_view path);

// The text of the first element at `path`; "" when there is none.
std::string xmlText(pugi::xml_node node, std::string_view path);

}  // namespace vorn::aws
