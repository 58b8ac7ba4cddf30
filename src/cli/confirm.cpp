#include "cli/confirm.h"

#include <algorithm>
#include <cctype>

#include "base/error.h"

namespace vorn {

namespace {

std::string trimmedLower(const std::string& text) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), space);
  auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  std::string word(first, std::max(first, last));
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word;
}

}  // namespace

bool confirm(const std::string& prompt, std::istream& in, std::ostream& out) {
  out << prompt << std::flush;
  std::string line;
  std::getline(in, line);
  // A line counts only when its newline arrived.
  if (in.eof() || in.fail())
    throw Error("read confirmation: ", Error(in.eof() ? "EOF" : "read error"));
  std::string answer = trimmedLower(line);
  return answer == "y" || answer == "yes";
}

}  // namespace vorn
