// mivora-probe viza health
//   The Local AI health state as the launcher computes it 5 s after start-up: the switch,
//   whether this computer is supported, whether the model and the Python environment are
//   installed, then the check itself (the preferred model loaded in the worker). Prints
//   {"status": off|unsupported|notInstalled|working|notWorking, "reason": <the sentence>}.
#include <string>

#include "app/context/LiveServices.h"
#include "core/localai/LocalAIHealth.h"
#include "core/runtime/ManualMainLoop.h"
#include "probe/Commands.h"

namespace mivora::probe {
namespace {

using nlohmann::json;

std::string stateName(LocalAIStatus::State state) {
  switch (state) {
    case LocalAIStatus::State::notWorking:
      return "notWorking";
    case LocalAIStatus::State::off:
      return "off";
    case LocalAIStatus::State::unsupported:
      return "unsupported";
    case LocalAIStatus::State::notInstalled:
      return "notInstalled";
    case LocalAIStatus::State::checking:
      return "checking";
    case LocalAIStatus::State::working:
      return "working";
  }
  return {};
}

}  // namespace

json vizaHealthCommand(const Arguments&) {
  ManualMainLoop loop;
  const auto health = LocalAIHealth::make(
      loop, [](std::function<void()> work) { work(); },
      LocalAIHealth::Checks::live(LiveServices::localAI()));
  health->refresh();
  loop.runPending();
  json result = {{"status", stateName(health->status().state)}};
  if (health->status().state == LocalAIStatus::State::notWorking) {
    result["reason"] = health->status().reason;
  }
  return result;
}

}  // namespace mivora::probe
