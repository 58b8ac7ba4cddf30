#include "cli/confirm.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "base/error.h"

namespace vorn {

namespace {

// How long a read waits before looking at the context again.
constexpr int pollSliceMs = 100;

std::string trimmedLower(const std::string& text) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  auto first = std::find_if_not(text.begin(), text.end(), space);
  auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  std::string word(first, std::max(first, last));
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return word;
}

Error readFailure(const char* cause) { return Error("read confirmation: ", Error(cause)); }

// One byte from `fd`, or nothing at the end of the input. A byte at a time,
// so nothing past the answer's newline is taken from whoever reads next.
std::optional<char> readByte(const Context& ctx, int fd) {
  while (true) {
    ctx.throwIfDone();
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, pollSliceMs);
    if (polled < 0 && errno != EINTR) throw readFailure("read error");
    if (polled <= 0) continue;
    char byte = 0;
    ssize_t n = ::read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n == 0) return std::nullopt;
    if (errno != EINTR && errno != EAGAIN) throw readFailure("read error");
  }
}

}  // namespace

bool confirm(const Context& ctx, const std::string& prompt, int in, std::ostream& out) {
  out << prompt << std::flush;
  std::string line;
  // A line counts only when its newline arrived.
  while (true) {
    std::optional<char> byte = readByte(ctx, in);
    if (!byte) {
      // Input that ends unanswered and is no terminal is a script's: it
      // can only answer with the flag.
      if (::isatty(in) == 0) throw Error("pass --yes to confirm without a terminal");
      throw readFailure("EOF");
    }
    if (*byte == '\n') break;
    line += *byte;
  }
  std::string answer = trimmedLower(line);
  return answer == "y" || answer == "yes";
}

}  // namespace vorn
