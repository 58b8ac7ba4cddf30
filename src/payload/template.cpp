#include "payload/template.h"

#include <algorithm>

#include "base/error.h"

namespace vorn {

TextTemplate::TextTemplate(std::string name, std::string_view text) : name_(std::move(name)) {
  int line = 1;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find("{{", pos);
    std::string_view literal = text.substr(pos, open == std::string_view::npos ? open : open - pos);
    pieces_.push_back({false, std::string(literal), line});
    line += static_cast<int>(std::count(literal.begin(), literal.end(), '\n'));
    if (open == std::string_view::npos) break;
    std::size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos)
      throw errorf("template: {}:{}: unclosed action", name_, line);
    std::string_view action = text.substr(open + 2, close - open - 2);
    if (action.size() < 2 || action[0] != '.' ||
        !std::all_of(action.begin() + 1, action.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      throw errorf("template: {}:{}: unsupported action {{{{{}}}}}", name_, line, action);
    }
    pieces_.push_back({true, std::string(action.substr(1)), line});
    pos = close + 2;
  }
}

std::string TextTemplate::render(
    const std::map<std::string, std::string, std::less<>>& values) const {
  std::string out;
  for (const auto& piece : pieces_) {
    if (!piece.placeholder) {
      out += piece.text;
      continue;
    }
    auto value = values.find(piece.text);
    if (value == values.end()) {
      throw errorf("template: {}:{}: can't evaluate field {}", name_, piece.line, piece.text);
    }
    out += value->second;
  }
  return out;
}

}  // namespace vorn
