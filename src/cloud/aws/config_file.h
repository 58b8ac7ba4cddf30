// A parser of the AWS shared config and credentials files, read the way the
// AWS CLI and SDKs read them. Pure: text in, sections out; it never fails, and
// lines it does not understand are skipped, as the Go SDK skips them.
//
// The dialect:
//   [profile work]          a section; inner spaces are normalised, so
//                           "[ profile  work ]" is "profile work"
//   region = eu-west-1      a key (lower-cased) and its value (trimmed); ":"
//                           also separates; a later duplicate wins
//   # note, ; note          comment lines; " #" or " ;" also ends a value
//   s3 =                    a key with an empty value followed by indented
//     max_concurrency = 4   "k = v" lines is a nested sub-section
//   key = first             an indented line after a non-empty value
//     second                continues it, joined with "\n"
// A section header that appears twice merges into one.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vorn::aws {

struct ConfigSection {
  std::map<std::string, std::string> values;
  std::map<std::string, std::map<std::string, std::string>> nested;

  // The value of `key`, or "" when the section does not hold it.
  std::string value(const std::string& key) const;
  bool has(const std::string& key) const { return values.contains(key); }
};

// Sections by their normalised header text ("default", "profile work",
// "sso-session corp", "services local").
using ConfigSections = std::map<std::string, ConfigSection>;

ConfigSections parseConfigFile(std::string_view text);

}  // namespace vorn::aws
