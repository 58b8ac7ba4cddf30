// Runs an outside tool from a unit test, so results can be checked by an
// independent implementation (openssl, python3-cryptography, ...).
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>

namespace vorn::testing {

struct ToolResult {
  int status;
  std::string output;
};

// Runs `command` with /bin/sh, feeding `input` on standard input; returns the
// exit status and standard output.
inline ToolResult runTool(const std::string& command, const std::string& input = "") {
  char inputPath[] = "/tmp/vorn-tool-XXXXXX";
  int fd = mkstemp(inputPath);
  std::ofstream(inputPath, std::ios::binary) << input;
  close(fd);
  FILE* pipe = popen(("(" + command + ") < " + inputPath).c_str(), "r");
  std::string output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  unlink(inputPath);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace vorn::testing
