#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "platform/WorkerLauncher.h"
#include "platform/linux/PipeWorkerLauncher.h"

namespace mivora::localaitest {

// Debian's interpreter; the fake workers need nothing beyond its standard library.
inline const std::filesystem::path kPython = "/usr/bin/python3";

// The Linux launcher, counting the workers it starts.
class CountingLauncher final : public WorkerLauncher {
 public:
  Launched launch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  ErrorOutput errorOutput) override {
    ++launches;
    return real_.launch(program, arguments, std::move(errorOutput));
  }
  bool isExecutable(const std::filesystem::path& path) override { return real_.isExecutable(path); }

  std::atomic<int> launches{0};

 private:
  PipeWorkerLauncher real_;
};

// A temporary folder for fake worker scripts (small Python programs) and the worker log.
class FakeWorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(std::getenv("HOME")) / "worker-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    log_ = std::make_shared<VizaWorkerLog>(folder_ / "logs" / "viza-worker.log");
    launcher_ = std::make_shared<CountingLauncher>();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A worker client over a script whose body runs once per request line, with `request` the
  // parsed request and `reply(text)` writing and flushing raw output.
  std::unique_ptr<VizaWorker> workerAnswering(const std::string& body,
                                              VizaWorker::Limits limits = {}) {
    return workerRunning(
        "import json, sys, time\n"
        "def reply(text):\n"
        "    sys.stdout.write(text)\n"
        "    sys.stdout.flush()\n"
        "for line in sys.stdin:\n"
        "    request = json.loads(line)\n" +
            indented(body),
        limits);
  }

  // A worker client over a script of exactly this text.
  std::unique_ptr<VizaWorker> workerRunning(const std::string& script,
                                            VizaWorker::Limits limits = {}) {
    const auto path = folder_ / ("worker" + std::to_string(++scripts_) + ".py");
    std::ofstream(path) << script;
    return std::make_unique<VizaWorker>(path, kPython, log_, limits, launcher_);
  }

  static std::string indented(const std::string& body) {
    std::string result = "    ";
    for (const char c : body) {
      result += c;
      if (c == '\n') result += "    ";
    }
    return result + "\n";
  }

  std::filesystem::path folder_;
  std::shared_ptr<VizaWorkerLog> log_;
  std::shared_ptr<CountingLauncher> launcher_;
  int scripts_ = 0;
};

}  // namespace mivora::localaitest
