#include "core/shell/VizaDebugPanelModel.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "core/runtime/MainLoop.h"
#include "core/runtime/Text.h"

namespace mivora {

// Shared with the worker questions in flight, which may outlive the model.
struct VizaDebugPanelModel::Shared {
  bool alive = true;
  WorkerFlags worker;
  std::function<void()> changed;

  void notify() const {
    if (changed) changed();
  }
};

VizaDebugPanelModel::VizaDebugPanelModel(Sources sources, MainLoop& mainLoop,
                                         BackgroundRunner runInBackground,
                                         std::function<void()> changed)
    : shared_(std::make_shared<Shared>()),
      sources_(std::move(sources)),
      mainLoop_(mainLoop),
      runInBackground_(std::move(runInBackground)) {
  shared_->changed = std::move(changed);
  readFigures();
}

VizaDebugPanelModel::~VizaDebugPanelModel() { shared_->alive = false; }

void VizaDebugPanelModel::readFigures() {
  snapshot_ = sources_.snapshot();
  residentMemory_ = sources_.residentMemoryText();
  modelState_ = sources_.modelState();
}

void VizaDebugPanelModel::refresh() {
  readFigures();
  shared_->notify();
  askWorker();
}

void VizaDebugPanelModel::askWorker() {
  runInBackground_([shared = shared_, status = sources_.workerStatus, &mainLoop = mainLoop_] {
    const WorkerFlags flags = status();
    mainLoop.post([shared, flags] {
      if (!shared->alive) return;
      shared->worker = flags;
      shared->notify();
    });
  });
}

void VizaDebugPanelModel::forceUnload() {
  // The model may be gone when the unload ends: `alive`, read on the main thread, says so.
  runInBackground_(
      [shared = shared_, unload = sources_.unloadModel, &mainLoop = mainLoop_, this] {
        unload();
        mainLoop.post([shared, this] {
          if (shared->alive) refresh();
        });
      });
}

void VizaDebugPanelModel::clearCaches() {
  sources_.clearCaches();
  refresh();
}

std::vector<VizaDebugPanelModel::Section> VizaDebugPanelModel::sections() const {
  const auto yesNo = [](bool on) { return std::string(on ? "Yes" : "No"); };
  Section lifecycle{"Model Lifecycle & State", {}, {}};
  lifecycle.rows.push_back({"State", stateText(modelState_)});
  lifecycle.rows.push_back({"Engine Mode", sources_.engineMode()});
  if (sources_.health) {
    if (const auto health = sources_.health()) lifecycle.rows.push_back({"Local AI", *health});
  }
  lifecycle.rows.push_back({"Worker Running", yesNo(shared_->worker.running)});
  lifecycle.rows.push_back({"Model Loaded in Worker", yesNo(shared_->worker.modelLoaded)});
  lifecycle.rows.push_back({"Process RSS", residentMemory_});

  Section latency{"Latency Telemetry", {}, {}};
  latency.rows = {{"Model Load Latency", latencyText(snapshot_.modelLoadMs)},
                  {"Cold Query Latency", latencyText(snapshot_.coldQueryMs)},
                  {"Warm Query Latency", latencyText(snapshot_.warmQueryMs)},
                  {"Last Rerank Latency", latencyText(snapshot_.rerankMs)}};

  Section throughput{"Throughput & Caching", {}, {}};
  throughput.rows = {{"Candidate Count", std::to_string(snapshot_.candidateCount)},
                     {"Batch Size", std::to_string(snapshot_.batchSize)},
                     {"Cache Hits", std::to_string(snapshot_.cacheHits)},
                     {"Cache Misses", std::to_string(snapshot_.cacheMisses)},
                     {"Cancelled Requests", std::to_string(snapshot_.cancelledRequests)}};

  Section controls{"Manual Controls", {}, {}};
  controls.buttons = {std::string(kUnloadButton), std::string(kClearCachesButton),
                      std::string(kRefreshButton)};
  return {lifecycle, latency, throughput, controls};
}

std::string VizaDebugPanelModel::latencyText(double milliseconds) {
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%.1f ms", milliseconds);
  return text.data();
}

std::string VizaDebugPanelModel::stateText(std::string_view stateName) {
  std::string text = text::lowercased(stateName);
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace mivora
