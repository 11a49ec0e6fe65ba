#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/PosixProcessRunner.h"

namespace mivora::localaitest {

// A fixture model and a venv of Debian's python3 (with its numpy), written once per test
// suite by tools/make-viza-fixture-model into a temporary folder of their own.
class VizaFixtureModel {
 public:
  VizaFixtureModel()
      : folder_(std::filesystem::temp_directory_path() /
                ("mivora-viza-runtime-" + std::to_string(getpid()))) {
    // Whether numpy is installed, without importing it (the tool below imports it anyway).
    hasNumpy_ = succeeds({kDebianPython, "-c",
                          "import importlib.util, sys; "
                          "sys.exit(importlib.util.find_spec('numpy') is None)"});
    if (hasNumpy_) {
      made_ = succeeds({kDebianPython, MIVORA_VIZA_FIXTURE_TOOL, "--venv", venv().string(),
                        model().string()});
    }
  }
  ~VizaFixtureModel() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  VizaFixtureModel(const VizaFixtureModel&) = delete;
  VizaFixtureModel& operator=(const VizaFixtureModel&) = delete;

  bool hasNumpy() const { return hasNumpy_; }
  bool made() const { return made_; }
  std::filesystem::path model() const { return folder_ / "model"; }
  std::filesystem::path venv() const { return folder_ / "venv"; }
  std::filesystem::path interpreter() const { return venv() / "bin/python3"; }

 private:
  static constexpr const char* kDebianPython = "/usr/bin/python3";

  static bool succeeds(const std::vector<std::string>& arguments) {
    ProcessRunner::Options options;
    options.timeout = std::chrono::seconds(120);
    return PosixProcessRunner().run(arguments, options).succeeded();
  }

  std::filesystem::path folder_;
  bool hasNumpy_ = false;
  bool made_ = false;
};

}  // namespace mivora::localaitest
