// What the Local AI worker writes on its standard output: the input is all of it, handed over
// in pieces cut at the lengths its first bytes give, while the client loads a model, predicts,
// predicts a batch, asks for the status, warms and unloads, each request reading the next reply
// line. No process is started: a stand-in launcher hands the input over as the worker's output.
#include <memory>
#include <utility>

#include "FuzzSupport.h"
#include "core/localai/VizaWorker.h"
#include "core/localai/VizaWorkerLog.h"
#include "platform/WorkerLauncher.h"

namespace {

using namespace mivora;

// A worker whose output is the given bytes, then its end.
class ScriptedOutput final : public WorkerProcess {
 public:
  ScriptedOutput(std::string output, std::vector<std::size_t> pieces)
      : output_(std::move(output)), pieces_(std::move(pieces)) {}
  int processId() const override { return 1; }
  bool isRunning() override { return !ended_; }
  Outcome write(std::string_view, Deadline) override {
    return ended_ ? Outcome::ended : Outcome::done;
  }
  Outcome read(std::string& into, std::size_t maxBytes, Deadline) override {
    if (offset_ >= output_.size()) {
      ended_ = true;
      return Outcome::ended;
    }
    std::size_t piece = output_.size() - offset_;
    if (next_ < pieces_.size()) piece = std::min(piece, pieces_[next_++]);
    piece = std::max<std::size_t>(1, std::min(piece, maxBytes));
    into.append(output_, offset_, piece);
    offset_ += piece;
    return Outcome::done;
  }
  void awaitErrorOutput(std::chrono::milliseconds) override {}
  // Once its output has ended it has exited with status 0; killed, by SIGKILL.
  std::optional<Exit> awaitExit(std::chrono::milliseconds) override {
    if (!ended_) return std::nullopt;
    return killed_ ? Exit{.signalled = true, .number = 9} : Exit{};
  }
  void kill() override {
    ended_ = true;
    killed_ = true;
  }
  void terminate() override { ended_ = true; }

 private:
  std::string output_;
  std::vector<std::size_t> pieces_;
  std::size_t offset_ = 0;
  std::size_t next_ = 0;
  bool ended_ = false;
  bool killed_ = false;
};

// Hands out the input once; a worker started again says nothing.
class ScriptedLauncher final : public WorkerLauncher {
 public:
  ScriptedLauncher(std::string output, std::vector<std::size_t> pieces)
      : output_(std::move(output)), pieces_(std::move(pieces)) {}
  Launched launch(const std::filesystem::path&, const std::vector<std::string>&,
                  ErrorOutput) override {
    return std::make_unique<ScriptedOutput>(std::exchange(output_, {}), pieces_);
  }
  bool isExecutable(const std::filesystem::path&) override { return true; }

 private:
  std::string output_;
  std::vector<std::size_t> pieces_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Json = nlohmann::json;
  if (size < 4) return 0;
  // The first four bytes: the lengths of the first pieces of output, 1 to 256 bytes each.
  std::vector<std::size_t> pieces;
  for (std::size_t index = 0; index < 4; ++index) pieces.push_back(std::size_t{data[index]} + 1);
  static const auto log =
      std::make_shared<VizaWorkerLog>(fuzz::scratchRoot() / "logs" / "viza-worker.log");
  VizaWorker worker("/nonexistent/viza_worker.py", "/nonexistent/python3", log,
                    VizaWorkerLimits{.maxReplyBytes = 4096},
                    std::make_shared<ScriptedLauncher>(std::string(fuzz::textOf(data + 4, size - 4)),
                                                       std::move(pieces)));
  const VizaModelConfiguration model("owner/name", "1", QuantizationMode::int8, "/models/name");
  (void)worker.loadModel(model);
  (void)worker.predict(Json{{"query", "budget"}}, Json{{"c0", {{"type", "file"}}}}, "ID");
  (void)worker.batchPredict({Json::object(), Json{{"query", "q"}}});
  (void)worker.status();
  worker.warm({Json{{"id", "c0"}}});
  (void)worker.lastLoadError();
  worker.unloadModel();
  worker.terminate();
  return 0;
}
