#include "payload/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "payload/scriptgen/shell_trim.h"
#include "settings.h"

namespace vorn {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The template byte for byte, each part of the script trimmed, and the
// standalone script all the parts whole.
TEST(Assets, EmbeddedFromTheirFiles) {
  EXPECT_EQ(assets::userDataTemplate,
            readFile(VORN_SOURCE_DIR "/src/payload/assets/userdata.sh.tmpl"));
  std::string whole;
  for (const assets::ScriptPart& part : assets::deployScriptParts) {
    std::string text =
        readFile(VORN_SOURCE_DIR "/src/payload/assets/server/" + std::string(part.file));
    EXPECT_EQ(part.text, scriptgen::trimShellScript(text)) << part.file;
    whole += text;
  }
  EXPECT_EQ(readFile(VORN_DEPLOY_SCRIPT), whole);
}

// The server writes its own client file and defaults; they must match what
// this side renders.
TEST(Assets, ScriptAgreesWithTheBuildSettings) {
  std::string_view script = assets::deployScriptParts.front().text;
  for (const std::string& line : {
           "DEFAULT_SNI=\"" + std::string(settings::defaultSNI) + "\"\n",
           "DOH_SERVER=\"" + std::string(settings::dohResolver) + "\"\n",
           "RELEASE_HOST=\"${VORN_RELEASE_HOST:-" + std::string(settings::releaseHost) + "}\"\n",
       }) {
    EXPECT_NE(script.find(line), std::string_view::npos) << line;
  }
}

}  // namespace
}  // namespace vorn
