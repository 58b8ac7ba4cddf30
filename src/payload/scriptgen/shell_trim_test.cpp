#include "payload/scriptgen/shell_trim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "payload/assets.h"
#include "support/run_tool.h"

namespace vorn::scriptgen {
namespace {

// What bash itself parses a script to: the body of a function around it,
// printed back, which has no comments and a layout of bash's own.
std::string parsedByBash(const std::string& script) {
  auto result = testing::runTool("bash -c \"$(cat)\"",
                                 "__script() {\n" + script + "\n}\ndeclare -f __script\n");
  EXPECT_EQ(result.status, 0) << script;
  return result.output;
}

TEST(ShellTrim, DropsCommentsBlankLinesAndIndentationOnly) {
  struct Case {
    const char* name;
    const char* script;
    const char* trimmed;
  } cases[] = {
      {"shebang, comments, blank lines, indentation",
       "#!/bin/bash\n# about\n\nif true; then\n    # why\n\techo a  # kept\nfi\n",
       "#!/bin/bash\nif true; then\necho a  # kept\nfi\n"},
      {"here-documents stay whole, quoted or not, with tabs or not",
       "cat <<EOF\n  # one\n\nEOF\n  cat <<'A' <<-\"B\"\n#two\nA\n\t  # three\n\tB\n# four\n",
       "cat <<EOF\n  # one\n\nEOF\ncat <<'A' <<-\"B\"\n#two\nA\n\t  # three\n\tB\n"},
      {"a here-document inside a quoted command substitution",
       "x=\"$(cat <<'E'\n # in\nE\n)\"\n # out\n", "x=\"$(cat <<'E'\n # in\nE\n)\"\n"},
      {"strings over several lines",
       "A=\"one\n  # two\n\nthree\"\nB='x\n# y'\nC=$'it\\'s\n# z'\n  # gone\n",
       "A=\"one\n  # two\n\nthree\"\nB='x\n# y'\nC=$'it\\'s\n# z'\n"},
      {"a # that starts no comment leaves the quotes alone",
       "echo ${#x} $# ${x#\"'\"} a#'b\n# c'\n  # gone\n", "echo ${#x} $# ${x#\"'\"} a#'b\n# c'\n"},
      {"a comment's quotes open nothing",
       "echo a # don't\n  # gone\necho \"$(echo ')' \"b\")\" # \"\n  # gone\n",
       "echo a # don't\necho \"$(echo ')' \"b\")\" # \"\n"},
      {"a continued line stays as it is", "echo a \\\n    b \\\n\n  # gone\necho c\\\n  d\n",
       "echo a \\\n    b \\\n\necho c\\\n  d\n"},
      {"command substitutions over several lines keep their lines",
       "x=\"$(echo a |\n    # inside\n    cat)\"\n  y\n",
       "x=\"$(echo a |\n    # inside\n    cat)\"\ny\n"},
      {"shifts and here-strings are no here-documents",
       "(( x = 1 << 2 ))\necho $(( 1 << 3 ))\ncat <<<\"$x\"\n  # gone\n",
       "(( x = 1 << 2 ))\necho $(( 1 << 3 ))\ncat <<<\"$x\"\n"},
      {"a last line without a newline", "  echo a\n  # b", "echo a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string trimmed = trimShellScript(c.script);
    EXPECT_EQ(trimmed, c.trimmed);
    EXPECT_EQ(parsedByBash(trimmed), parsedByBash(c.script));
  }
}

// Every part trimmed is the program the standalone script is.
TEST(ShellTrim, TheServerScriptParsesAsTheStandaloneOne) {
  std::ifstream in(VORN_DEPLOY_SCRIPT, std::ios::binary);
  std::stringstream standalone;
  standalone << in.rdbuf();
  std::string trimmed;
  for (const auto& part : assets::deployScriptParts) trimmed += part.text;
  EXPECT_EQ(parsedByBash(trimmed), parsedByBash(standalone.str()));
}

TEST(ShellTrim, RefusesWhatItCannotFollow) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"echo 'a\n\n", "line 2: the script ends inside a quote or a continued line"},
      {"echo \"$(ls\n", "line 1: the script ends inside a quote or a continued line"},
      {"echo a \\\n", "line 1: the script ends inside a quote or a continued line"},
      {"cat <<EOF\nbody\nEOF \n", "line 1: here-document EOF never ends"},
      {"cat <<EOF \"a\nb\"\nEOF\n",
       "line 1: a here-document begins on a line that ends inside a quote"},
      {"cat <<\n", "line 1: a here-document without a delimiter"},
  };
  for (const auto& c : cases) {
    try {
      trimShellScript(c.script);
      ADD_FAILURE() << "no error for " << c.script;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.script;
    }
  }
}

}  // namespace
}  // namespace vorn::scriptgen
