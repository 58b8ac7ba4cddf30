// A pull reader of JSON text with the syntax rules and error messages of
// Go's encoding/json: values are read or skipped one at a time, straight
// from the text, without building a tree. Strings decode as Go decodes them:
// escapes resolved, each invalid UTF-8 byte and each lone surrogate escape
// as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

class JsonScanner {
 public:
  enum class Kind { object, array, string, number, boolean, null };

  explicit JsonScanner(std::string_view text) : text_(text) {}

  // The kind of the next value, without consuming it. Throws Error when no
  // value starts there.
  Kind peek();

  std::string readString();
  bool readBoolean();
  // The number's literal text, its syntax checked.
  std::string_view readNumber();
  void readNull();
  // Consumes the next value of any kind, checking its syntax.
  void skipValue();
  // The same, returning the value's text as it stands in the document.
  std::string_view readRaw();

  // Objects: call beginObject, then nextMember until it returns false; after
  // each true the member's value must be read or skipped.
  void beginObject();
  bool nextMember(std::string& key);

  // Throws Error unless only white space is left.
  void finish();

 private:
  void skipSpace();
  char current() const;  // throws at the end of the text
  [[noreturn]] void fail(std::string_view context) const;
  void expect(char c, std::string_view context);
  void readLiteral(std::string_view word);
  void skipNumber();
  void appendEscape(std::string& out);
  unsigned readHex4();
  void skipContainer();

  std::string_view text_;
  std::size_t pos_ = 0;
  bool firstMember_ = false;
};

}  // namespace vorn
