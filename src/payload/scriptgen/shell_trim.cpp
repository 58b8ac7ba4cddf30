#include "payload/scriptgen/shell_trim.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorn::scriptgen {

namespace {

enum class Context {
  DoubleQuote,
  SingleQuote,
  AnsiQuote,
  Parameter,
  Backquote,
  Command,
  Arithmetic
};

struct Frame {
  Context context;
  int openParens = 0;  // for Command and Arithmetic
};

struct HereDocument {
  std::string delimiter;
  bool stripsTabs;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A word, and so a comment, begins after these.
bool endsWord(char c) { return std::strchr(" \t;&|()<>", c) != nullptr; }

// Follows quoting across lines just far enough to tell where a line begins
// in the middle of something (a string, a substitution, a continued line)
// and where here-documents begin.
class Scanner {
 public:
  // True when a new line would begin a command of its own.
  bool atCommandStart() const { return frames_.empty() && !continued_; }
  bool inside() const { return !frames_.empty(); }

  void scan(std::string_view line, int lineNumber) {
    lineNumber_ = lineNumber;
    continued_ = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!step(line, i)) break;
    }
    bool quoteOpen = inside() && frames_.back().context != Context::Command;
    if (!hereDocuments_.empty() && (quoteOpen || continued_)) {
      fail("a here-document begins on a line that ends inside a quote");
    }
  }

  std::vector<HereDocument> takeHereDocuments() { return std::exchange(hereDocuments_, {}); }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("line " + std::to_string(lineNumber_) + ": " + what);
  }

 private:
  void push(Context context, int openParens = 0) { frames_.push_back({context, openParens}); }
  Context current() const { return frames_.back().context; }

  // One character; false once the rest of the line is a comment.
  bool step(std::string_view line, std::size_t& i) {
    char c = line[i];
    if (frames_.empty()) return unquoted(line, i);
    switch (current()) {
      case Context::SingleQuote:
        if (c == '\'') frames_.pop_back();
        return true;
      case Context::AnsiQuote:
        if (c == '\\')
          skipEscaped(line, i);
        else if (c == '\'')
          frames_.pop_back();
        return true;
      case Context::DoubleQuote:
        if (c == '\\')
          skipEscaped(line, i);
        else if (c == '"')
          frames_.pop_back();
        else if (c == '`')
          push(Context::Backquote);
        else if (c == '$')
          dollar(line, i, true);
        return true;
      case Context::Parameter:
      case Context::Backquote: {
        bool closes = c == (current() == Context::Parameter ? '}' : '`');
        // Single quotes are plain characters in ${...} inside double quotes.
        bool literalQuote =
            frames_.size() > 1 && frames_[frames_.size() - 2].context == Context::DoubleQuote;
        if (c == '\\')
          skipEscaped(line, i);
        else if (closes)
          frames_.pop_back();
        else if (c == '"')
          push(Context::DoubleQuote);
        else if (c == '\'' && !literalQuote)
          push(Context::SingleQuote);
        else if (c == '$')
          dollar(line, i, false);
        else if (c == '`')
          push(Context::Backquote);
        return true;
      }
      case Context::Command:
      case Context::Arithmetic:
        return unquoted(line, i);
    }
    return true;
  }

  // Outside quotes: at the top, in $( ) and in (( )).
  bool unquoted(std::string_view line, std::size_t& i) {
    char c = line[i];
    bool arithmetic = inside() && current() == Context::Arithmetic;
    bool parenthesised = inside();
    char next = i + 1 < line.size() ? line[i + 1] : '\0';
    if (c == '\\') {
      skipEscaped(line, i);
    } else if (c == '\'') {
      push(Context::SingleQuote);
    } else if (c == '"') {
      push(Context::DoubleQuote);
    } else if (c == '`') {
      push(Context::Backquote);
    } else if (c == '$') {
      dollar(line, i, false);
    } else if (c == '#' && !arithmetic && (i == 0 || endsWord(line[i - 1]))) {
      return false;
    } else if (c == '<' && next == '<' && !arithmetic) {
      if (i + 2 < line.size() && line[i + 2] == '<') {
        i += 2;  // a here-string
      } else {
        hereDocument(line, i);
      }
    } else if (c == '(' && next == '(' && !parenthesised) {
      push(Context::Arithmetic, 2);
      ++i;
    } else if (c == '(' && parenthesised) {
      ++frames_.back().openParens;
    } else if (c == ')' && parenthesised && --frames_.back().openParens == 0) {
      frames_.pop_back();
    }
    return true;
  }

  void skipEscaped(std::string_view line, std::size_t& i) {
    if (i + 1 == line.size()) {
      continued_ = true;
    }
    ++i;
  }

  void dollar(std::string_view line, std::size_t& i, bool inDoubleQuotes) {
    std::string_view rest = line.substr(i + 1);
    if (rest.starts_with("((")) {
      push(Context::Arithmetic, 2);
      i += 2;
    } else if (rest.starts_with("(")) {
      push(Context::Command, 1);
      i += 1;
    } else if (rest.starts_with("{")) {
      push(Context::Parameter);
      i += 1;
    } else if (!inDoubleQuotes && rest.starts_with("'")) {
      push(Context::AnsiQuote);
      i += 1;
    } else if (!inDoubleQuotes && rest.starts_with("\"")) {
      push(Context::DoubleQuote);
      i += 1;
    }
  }

  // <<WORD, <<-WORD, with WORD quoted in part or whole: the delimiter is
  // the word without its quotes.
  void hereDocument(std::string_view line, std::size_t& i) {
    std::size_t j = i + 2;
    bool stripsTabs = j < line.size() && line[j] == '-';
    if (stripsTabs) ++j;
    while (j < line.size() && isBlank(line[j])) ++j;
    std::string delimiter;
    while (j < line.size() && !endsWord(line[j])) {
      char c = line[j];
      if (c == '\'' || c == '"') {
        std::size_t close = line.find(c, j + 1);
        if (close == std::string_view::npos) fail("unterminated here-document delimiter");
        delimiter += line.substr(j + 1, close - j - 1);
        j = close + 1;
      } else if (c == '\\' && j + 1 < line.size()) {
        delimiter += line[j + 1];
        j += 2;
      } else {
        delimiter += c;
        ++j;
      }
    }
    if (delimiter.empty()) fail("a here-document without a delimiter");
    hereDocuments_.push_back({delimiter, stripsTabs});
    i = j - 1;
  }

  std::vector<Frame> frames_;
  std::vector<HereDocument> hereDocuments_;
  bool continued_ = false;
  int lineNumber_ = 0;
};

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool done() const { return pos_ >= text_.size(); }
  int number() const { return number_; }

  // The next line with its newline, if it has one.
  std::string_view next() {
    std::size_t end = text_.find('\n', pos_);
    end = end == std::string_view::npos ? text_.size() : end + 1;
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end;
    ++number_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

std::string_view withoutNewline(std::string_view line) {
  return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

std::string trimShellScript(std::string_view script) {
  std::string out;
  Lines lines(script);
  Scanner scanner;
  while (!lines.done()) {
    std::string_view line = lines.next();
    if (scanner.atCommandStart() && !(lines.number() == 1 && line.starts_with("#!"))) {
      std::size_t text = line.find_first_not_of(" \t");
      if (text == std::string_view::npos || line[text] == '\n' || line[text] == '#') continue;
      line.remove_prefix(text);
    }
    out += line;
    scanner.scan(withoutNewline(line), lines.number());
    for (const HereDocument& doc : scanner.takeHereDocuments()) {
      for (;;) {
        if (lines.done()) scanner.fail("here-document " + doc.delimiter + " never ends");
        std::string_view body = lines.next();
        out += body;
        std::string_view end = withoutNewline(body);
        if (doc.stripsTabs) end.remove_prefix(std::min(end.find_first_not_of('\t'), end.size()));
        if (end == doc.delimiter) break;
      }
    }
  }
  if (!scanner.atCommandStart()) scanner.fail("the script ends inside a quote or a continued line");
  return out;
}

}  // namespace vorn::scriptgen
