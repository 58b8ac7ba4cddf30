#include "payload/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings.h"

namespace vorn {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Assets, EmbeddedByteForByte) {
  EXPECT_EQ(assets::deployScript, readFile(VORN_SOURCE_DIR "/src/payload/assets/deploy-proxy.sh"));
  EXPECT_EQ(assets::userDataTemplate,
            readFile(VORN_SOURCE_DIR "/src/payload/assets/userdata.sh.tmpl"));
}

// The server writes its own client file and defaults; they must match what
// this side renders.
TEST(Assets, ScriptAgreesWithTheBuildSettings) {
  std::string_view script = assets::deployScript;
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
