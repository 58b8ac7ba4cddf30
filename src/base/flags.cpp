#include "base/flags.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <ostream>

#include "base/error.h"
#include "base/nearest_word.h"
#include "base/quote.h"

namespace vorn {

namespace {

std::optional<bool> parseBool(const std::string& s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return std::nullopt;
}

// Decimal only, with an optional sign, as strconv.ParseInt(s, 10, 64).
std::int64_t parseInt(const std::string& s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw Error("parse error");
  }
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (ec == std::errc::result_out_of_range || magnitude > limit) throw Error("value out of range");
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::string typeWord(const auto& target) {
  using T = std::decay_t<decltype(target)>;
  if constexpr (std::is_same_v<T, std::string*>) return "string";
  if constexpr (std::is_same_v<T, std::int64_t*>) return "int";
  if constexpr (std::is_same_v<T, Duration*>) return "duration";
  if constexpr (std::is_same_v<T, FlagReader>) return target.typeWord;
  return "";
}

bool isZeroDefault(const FlagSet::Flag& flag) {
  return std::visit(
      [&](const auto& target) {
        using T = std::remove_pointer_t<std::decay_t<decltype(target)>>;
        if constexpr (std::is_same_v<T, std::string>) return flag.defaultText.empty();
        if constexpr (std::is_same_v<T, std::int64_t>) return flag.defaultText == "0";
        if constexpr (std::is_same_v<T, bool>) return flag.defaultText == "false";
        if constexpr (std::is_same_v<T, Duration>) return flag.defaultText == "0s";
        return true;
      },
      flag.target);
}

}  // namespace

FlagSet::FlagSet(std::string name, std::ostream& output)
    : name_(std::move(name)), output_(output) {}

void FlagSet::add(std::string name, std::string* target, std::string help) {
  flags_.push_back({std::move(name), target, std::move(help), *target});
}

void FlagSet::add(std::string name, std::string* target, std::string help,
                  std::function<void(const std::string& text)> check) {
  add(std::move(name), target, std::move(help));
  flags_.back().check = std::move(check);
}

void FlagSet::add(std::string name, std::int64_t* target, std::string help) {
  flags_.push_back({std::move(name), target, std::move(help), std::to_string(*target)});
}

void FlagSet::add(std::string name, bool* target, std::string help) {
  flags_.push_back({std::move(name), target, std::move(help), *target ? "true" : "false"});
}

void FlagSet::add(std::string name, Duration* target, std::string help) {
  flags_.push_back({std::move(name), target, std::move(help), formatDuration(*target)});
}

void FlagSet::add(std::string name, FlagReader reader, std::string help) {
  flags_.push_back({std::move(name), std::move(reader), std::move(help), ""});
}

const FlagSet::Flag* FlagSet::find(const std::string& name) const {
  for (const auto& flag : flags_) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

std::vector<std::string> FlagSet::parse(const std::vector<std::string>& args) {
  std::vector<std::string> rest = args;
  while (parseOne(rest)) {
  }
  return rest;
}

std::vector<std::string> FlagSet::parseAroundOperand(const std::vector<std::string>& args) {
  std::vector<std::string> positional = parse(args);
  if (positional.size() <= 1) return positional;
  std::vector<std::string> rest = parse({positional.begin() + 1, positional.end()});
  rest.insert(rest.begin(), positional.front());
  return rest;
}

bool FlagSet::wasSet(const std::string& name) const { return given_.count(name) > 0; }

bool FlagSet::parseOne(std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string arg = args.front();
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {
      args.erase(args.begin());
      return false;
    }
  }
  std::string name = arg.substr(dashes);
  if (name.empty() || name[0] == '-' || name[0] == '=') fail("bad flag syntax: " + arg);
  args.erase(args.begin());

  std::optional<std::string> value;
  if (auto eq = name.find('=', 1); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  }
  const Flag* flag = find(name);
  if (flag == nullptr) {
    if (name == "help" || name == "h") {
      printUsage();
      throw FlagExit{0};
    }
    fail("flag provided but not defined: -" + name, suggestion(name, dashes));
  }

  given_.insert(name);
  if (auto* target = std::get_if<bool*>(&flag->target)) {
    auto parsed = value ? parseBool(*value) : std::optional<bool>(true);
    if (!parsed)
      fail("invalid boolean value " + goQuote(*value) + " for -" + name + ": parse error");
    **target = *parsed;
    return true;
  }
  if (!value) {
    if (args.empty()) fail("flag needs an argument: -" + name);
    value = args.front();
    args.erase(args.begin());
  }
  try {
    std::visit(
        [&](const auto& target) {
          using T = std::remove_pointer_t<std::decay_t<decltype(target)>>;
          if constexpr (std::is_same_v<T, FlagReader>) target.read(*value);
          if constexpr (std::is_same_v<T, std::string>) {
            if (flag->check) flag->check(*value);
            *target = *value;
          }
          if constexpr (std::is_same_v<T, std::int64_t>) *target = parseInt(*value);
          if constexpr (std::is_same_v<T, Duration>) {
            try {
              *target = parseDuration(*value);
            } catch (const Error&) {
              throw Error("parse error");
            }
          }
        },
        flag->target);
  } catch (const Error& e) {
    rejectValue(name, *value, e.message());
  }
  return true;
}

void FlagSet::rejectValue(const std::string& name, const std::string& value,
                          const std::string& reason) const {
  fail("invalid value " + goQuote(value) + " for flag -" + name + ": " + reason);
}

// Written the way the flag was typed, with one dash or two.
std::string FlagSet::suggestion(const std::string& name, std::size_t dashes) const {
  std::vector<std::string> names;
  for (const auto& flag : flags_) names.push_back(flag.name);
  std::optional<std::string> nearest = nearestWord(name, names);
  if (!nearest) return "";
  return "did you mean " + std::string(dashes, '-') + *nearest + "?\n";
}

void FlagSet::fail(const std::string& message, const std::string& hint) const {
  output_ << message << "\n" << hint;
  printUsage();
  throw FlagExit{2};
}

void FlagSet::printUsage() const {
  output_ << "Usage of " << name_ << ":\n";
  std::vector<const Flag*> sorted;
  for (const auto& flag : flags_) sorted.push_back(&flag);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const Flag* flag : sorted) {
    std::string line = "  -" + flag->name;
    std::string type = std::visit([](const auto& t) { return typeWord(t); }, flag->target);
    if (!type.empty()) line += " " + type;
    // Go keeps a one-letter switch's help on its own line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += flag->help;
    if (!isZeroDefault(*flag)) {
      bool isText = std::holds_alternative<std::string*>(flag->target);
      line += " (default " + (isText ? goQuote(flag->defaultText) : flag->defaultText) + ")";
    }
    output_ << line << "\n";
  }
}

}  // namespace vorn
