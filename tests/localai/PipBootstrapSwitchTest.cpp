#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/localai/PipBootstrapSwitch.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "localai/FakeInterpreter.h"
#include "localai/TestInstallServices.h"
#include "platform/ScopedEnvironment.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;

TEST(PipBootstrapSwitch, onlyExactlyOneSkipsTheBootstrap) {
  struct Row {
    const char* value;
    bool skips;
  };
  for (const Row& row : {Row{nullptr, false}, Row{"1", true}, Row{"", false}, Row{"0", false},
                         Row{"yes", false}, Row{"11", false}, Row{" 1", false}}) {
    EXPECT_EQ(localai::skipsPipBootstrap(row.value), row.skips)
        << (row.value != nullptr ? row.value : "not set");
  }
}

// The environment's command as a stand-in interpreter was given it, with the variable as named.
std::string venvCommandWith(const char* value) {
  const platformtest::ScopedEnvironment variable(localai::kWithoutPipVariable.data(), value);
  const storetest::ScratchFolder scratch;
  const fs::path log = scratch / "children.log";
  PythonRuntime runtime = PythonRuntime::pinned();
  runtime.systemInterpreter =
      localaitest::writeFakeInterpreter(scratch / "usr/bin/python3", log,
                                        "echo \"command: $*\" >> '" + log.string() + "'")
          .string();
  scratch.write("requirements-viza.txt", "--no-index\nnumpy>=1.24\n");
  VizaPythonEnvironmentInstaller(localaitest::testInstallServices(), scratch / "pyenv",
                                 scratch / "python-runtime", runtime,
                                 scratch / "requirements-viza.txt")
      .install();
  std::ifstream stream(log);
  for (std::string line; std::getline(stream, line);) {
    if (line.starts_with("command: ")) return line.substr(9);
  }
  return "none";
}

TEST(PipBootstrapSwitch, theEnvironmentIsMadeWithoutPipOnlyWhenAskedFor) {
  const std::string asked = venvCommandWith("1");
  EXPECT_TRUE(asked.starts_with("-m venv --system-site-packages ")) << asked;
  EXPECT_TRUE(asked.ends_with("/pyenv --without-pip")) << asked;
  for (const char* value : {static_cast<const char*>(nullptr), "0"}) {
    const std::string standard = venvCommandWith(value);
    EXPECT_TRUE(standard.starts_with("-m venv --system-site-packages ")) << standard;
    EXPECT_TRUE(standard.ends_with("/pyenv")) << standard;
  }
}

}  // namespace
}  // namespace mivora
