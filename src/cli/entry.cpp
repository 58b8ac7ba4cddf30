#include "cli/entry.h"

#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "base/error.h"
#include "base/files.h"
#include "base/flags.h"
#include "base/nearest_word.h"
#include "base/quote.h"
#include "base/reader_gone.h"
#include "cli/commands.h"
#include "cli/finder.h"
#include "cloud/remedy.h"
#include "settings.h"

namespace vorn {

namespace {

using Handler = std::function<void(const Context&, const Args&)>;

const std::map<std::string, Handler, std::less<>>& commandTable() {
  static const std::map<std::string, Handler, std::less<>> table = {
      {"up", cmdUp},
      {"create", cmdUp},
      {"launch", cmdUp},
      {"list", cmdList},
      {"ls", cmdList},
      {"creds", cmdCreds},
      {"credentials", cmdCreds},
      {"status", cmdStatus},
      {"down", cmdDown},
      {"rm", cmdDown},
      {"kill", cmdDown},
      {"destroy", cmdDown},
      {"gui", [](const Context& ctx, const Args& a) { cmdUI(ctx, a, true); }},
      {"tui", [](const Context& ctx, const Args& a) { cmdUI(ctx, a, false); }},
      {"doctor", cmdDoctor},
      {"logs", cmdLogs},
      {"reip", cmdReip},
      {"cdn", cmdCdn},
      {"ssh", cmdSsh},
      {"sni-check", cmdSniCheck},
      {"policy", cmdPolicy},
      {"cost", cmdCost},
      {"regions", cmdRegions},
      {"version", cmdVersion},
      {"--version", cmdVersion},
      {"completion", cmdCompletion},
  };
  return table;
}

void printNotice(const Error& e) {
  if (std::string notice = e.notice(); !notice.empty()) std::cerr << notice << std::endl;
}

int fail(const Error& e) {
  std::cerr << "error: " << e.message() << std::endl;
  if (auto remedy = RemedyFor(e)) std::cerr << remedy->text() << std::endl;
  printNotice(e);
  return e.is(ErrorKind::usage) ? 2 : 1;
}

// Output lost to a full disk or a closed descriptor is a failure, whichever
// command wrote it.
std::optional<Error> standardOutputError() {
  errno = 0;
  std::cout.flush();
  bool streamFailed = !std::cout;
  bool fileFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!streamFailed && !fileFailed) return std::nullopt;
  // The failed write's errno may be long gone; writing nothing asks the
  // descriptor again for its reason (a full disk, a closed descriptor).
  int err = errno;
  if (err == 0 && ::write(STDOUT_FILENO, "", 0) < 0) err = errno;
  if (err != 0) return osError("write", "/dev/stdout", err);
  return Error("write /dev/stdout: output failed");
}

// The status of a program that SIGPIPE ended, which vorn, ignoring the
// signal, gives itself when the reader of its output has gone
// (`vorn list | head -1`). Like such a program it says nothing more.
constexpr int readerGoneStatus = 128 + SIGPIPE;

bool standardOutputReaderGone() { return readerGone(STDOUT_FILENO); }

int runHandler(const Handler& handler, const Context& ctx, const Args& args) {
  try {
    handler(ctx, args);
  } catch (const FlagExit& exit) {
    return exit.status;
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) {
      std::cerr << "\ninterrupted" << std::endl;
      printNotice(e);
      return 130;
    }
    if (e.is(ErrorKind::brokenPipe) && standardOutputReaderGone()) return readerGoneStatus;
    return fail(e);
  }
  if (auto err = standardOutputError()) {
    return standardOutputReaderGone() ? readerGoneStatus : fail(*err);
  }
  return 0;
}

// A desktop double-click opens the interface. Unlike a command, an
// interrupt gets no word of its own here.
int runDesktopLaunch(const Context& ctx) {
  try {
    cmdUI(ctx, {}, true);
  } catch (const Error& e) {
    return fail(e);
  }
  if (auto err = standardOutputError()) return fail(*err);
  return 0;
}

// Sends standard error to a buffer for as long as it lives.
class CapturedStderr {
 public:
  CapturedStderr() : saved_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedStderr() { std::cerr.rdbuf(saved_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

// Runs `handler` as if given -h and returns the help it wrote. Its context
// is cancelled already, so a handler that did more than parse its flags
// could reach nothing.
std::string helpOf(const Handler& handler) {
  Context cancelled = Context().withCancel();
  cancelled.cancel();
  CapturedStderr help;
  try {
    handler(cancelled, {"-h"});
  } catch (const FlagExit&) {
  } catch (const Error&) {
  }
  return help.text();
}

}  // namespace

std::vector<CommandHelp> commandHelps() {
  std::vector<CommandHelp> helps;
  for (const auto& [word, handler] : commandTable()) helps.push_back({word, helpOf(handler)});
  return helps;
}

void usage() {
  std::cerr << "vorn - launch and tear down proxy servers on EC2\n"
               "\n"
               "USAGE\n"
               "  vorn up      [flags]          Create a security group, start and provision an "
               "instance\n"
               "  vorn list                     List running instances started by this tool\n"
               "  vorn creds   <id> [flags]     Reprint the client credentials for a deployment\n"
               "  vorn status  <id>             Probe a deployment's listeners\n"
               "  vorn down    <id> | --all     Terminate instances and release their resources\n"
               "\n"
               "  vorn gui                      Full-screen text interface, with mouse support\n"
               "  vorn tui                      The same interface, keyboard only\n"
               "  vorn sni-check <domain>       Check that a site can serve as REALITY's target\n"
               "  vorn cdn     <id> [flags]     Create or repair a server's CloudFront route\n"
               "  vorn ssh     <id> [command]   Open a shell or run a command on a server\n"
               "  vorn doctor  [flags]          Check credentials, region, permissions and quota\n"
               "  vorn policy                   Print the least-privilege IAM policy vorn needs\n"
               "  vorn cost    [flags]          This month's hours, data out and dollars so far\n"
               "  vorn logs    <id> [flags]     Show a server's console and provisioning state\n"
               "  vorn reip    <id> [flags]     Give a server a new public IP, keeping its keys\n"
               "  vorn regions [flags]          Suggest the nearest region outside your country\n"
               "  vorn version                  Print the version and git revision\n"
               "  vorn completion bash|zsh|fish Print a shell completion script\n"
               "\n"
               "Run 'vorn <command> -h' for the flags of a command.\n"
               "\n"
               "Every resource is tagged ManagedBy=vorn. 'down' verifies that tag on the\n"
               "live resource before terminating, so instances you started by other means are\n"
               "never affected.\n"
               "\n"
               "Credentials are generated locally and kept in ~/.vorn (a directory of mode\n"
               "0700, its files 0600). They cannot be recovered from AWS, so keep it.\n"
               "\n"
               "On macOS, double-clicking the executable opens the interface, since Finder\n"
               "cannot pass arguments. Set VORN_NO_AUTO_GUI=1 to get this help text instead.\n"
               "\n"
            << settings::productURL << "\n";
}

namespace {

bool asksForUsage(const std::string& word) {
  return word == "help" || word == "-h" || word == "--help";
}

// The usage, after the word that is no command and the one it most likely meant.
int unknownCommand(const std::string& word) {
  std::vector<std::string> words = {"help"};
  for (const auto& [known, handler] : commandTable()) words.push_back(known);
  std::cerr << "unknown command " << goQuote(word) << "\n";
  if (std::optional<std::string> meant = nearestWord(word, words)) {
    std::cerr << "did you mean " << *meant << "?\n";
  }
  std::cerr << "\n";
  usage();
  return 2;
}

}  // namespace

int runCommandLine(const Context& ctx, const std::string& argv0,
                   const std::vector<std::string>& args) {
  if (args.empty()) {
    if (autoStartUI(argv0)) return runDesktopLaunch(ctx);
    usage();
    return 2;
  }
  // `vorn help up` is `vorn up -h`.
  bool commandHelp = args[0] == "help" && args.size() > 1 && !asksForUsage(args[1]);
  const std::string& word = commandHelp ? args[1] : args[0];
  if (asksForUsage(word)) {
    usage();
    return 0;
  }
  auto command = commandTable().find(word);
  if (command == commandTable().end()) return unknownCommand(word);
  return runHandler(command->second, ctx,
                    commandHelp ? Args{"-h"} : Args(args.begin() + 1, args.end()));
}

}  // namespace vorn
