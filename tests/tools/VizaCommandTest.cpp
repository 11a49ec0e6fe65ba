#include <gtest/gtest.h>

#include <memory>

#include "core/localai/VizaModelConfiguration.h"
#include "localai/VizaFixtureModel.h"
#include "probe/Commands.h"

namespace mivora {
namespace {

using nlohmann::json;

TEST(VizaCommand, configShowsBothPresetsAndThePreferredOne) {
  const json config = probe::vizaCommand({"viza", "config"});
  EXPECT_EQ(config["compact"]["identifier"], VizaModelConfiguration::compact().identifier);
  EXPECT_EQ(config["compact"]["quantization"], "int4");
  EXPECT_EQ(config["standard"]["identifier"], VizaModelConfiguration::standard().identifier);
  EXPECT_EQ(config["standard"]["quantization"], "fp16");
  EXPECT_EQ(config["standard"]["folder"], VizaModelConfiguration::standard().localPath.string());
  EXPECT_EQ(config["preferred"], config["compact"]);
}

TEST(VizaCommand, statusShowsNoWorkerAndStartsNone) {
  const json status = probe::vizaCommand({"viza", "status"});
  EXPECT_EQ(status["worker"]["isRunning"], false);
  EXPECT_EQ(status["worker"]["isModelLoaded"], false);
  EXPECT_TRUE(status["pid"].is_null());
  EXPECT_EQ(status["state"], "cold");
  EXPECT_EQ(status["mode"], "localAI");
  EXPECT_EQ(status["install"]["isInstalled"], false);
}

TEST(VizaCommand, predictWithoutTheModelsFilesStartsNoWorker) {
  const json report = probe::vizaCommand(
      {"viza", "predict", "--model", "/nonexistent/model", "budget", "Budget.xlsx"});
  EXPECT_EQ(report["state"], "unloaded");
  EXPECT_NE(report["error"].get<std::string>().find("not installed"), std::string::npos);
  EXPECT_FALSE(report.contains("pid"));
  EXPECT_THROW(probe::vizaCommand({"viza", "predict", "--model", "/m", "budget"}),
               probe::UsageError);
}

class VizaPredictCommand : public testing::Test {
 protected:
  static void SetUpTestSuite() { fixture_ = std::make_unique<localaitest::VizaFixtureModel>(); }
  static void TearDownTestSuite() { fixture_.reset(); }
  void SetUp() override {
    if (!fixture_->hasNumpy()) GTEST_SKIP() << "needs python3-numpy for /usr/bin/python3";
    ASSERT_TRUE(fixture_->made()) << "the fixture tool failed";
  }
  static inline std::unique_ptr<localaitest::VizaFixtureModel> fixture_;
};

TEST_F(VizaPredictCommand, scoresThroughTheRuntimeManagerAndShowsTheWorker) {
  const json report = probe::vizaCommand(
      {"viza", "predict", "--model", fixture_->model().string(), "--venv",
       fixture_->venv().string(), "budget", "Budget.xlsx", "notes.txt"});
  ASSERT_FALSE(report.contains("error")) << report.dump();
  EXPECT_GT(report["scores"]["Budget.xlsx"].get<double>(), 0.65);
  EXPECT_LT(report["scores"]["notes.txt"].get<double>(), 0.15);
  EXPECT_EQ(report["worker"]["isRunning"], true);
  EXPECT_EQ(report["worker"]["isModelLoaded"], true);
  EXPECT_EQ(report["worker"]["isFallback"], false);
  EXPECT_GT(report["worker"]["memoryBytes"].get<std::int64_t>(), 0);
  EXPECT_TRUE(report["pid"].is_number());
  EXPECT_EQ(report["state"], "idleWarm");
  EXPECT_EQ(report["mode"], "localAI");
}

}  // namespace
}  // namespace mivora
