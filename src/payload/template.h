// Plain text substitution of "{{.Name}}" placeholders: values are copied
// in unchanged, so callers must vet what they insert.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class TextTemplate {
 public:
  // Throws Error ("template: <name>:<line>: ...") on a malformed placeholder.
  TextTemplate(std::string name, std::string_view text);

  // Throws Error when a placeholder has no value.
  std::string render(const std::map<std::string, std::string, std::less<>>& values) const;

 private:
  struct Piece {
    bool placeholder;
    std::string text;  // literal text, or the placeholder's field name
    int line;
  };
  std::string name_;
  std::vector<Piece> pieces_;
};

}  // namespace vorn
