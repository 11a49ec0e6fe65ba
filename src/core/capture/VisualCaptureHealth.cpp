#include "core/capture/VisualCaptureHealth.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

#include "core/runtime/Text.h"

namespace mivora {
namespace {

std::string shortTimeOfDay(Date date) {
  const std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
  if (!format) return {};
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  format->format(static_cast<UDate>(milliseconds), text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace

VisualCaptureHealth VisualCaptureHealth::failed(const std::string& error) {
  return {State::failed, {}, text::graphemePrefix(error, kMaximumErrorCharacters)};
}

std::string VisualCaptureHealth::displayName() const {
  switch (state) {
    case State::captured: return "Last capture " + shortTimeOfDay(lastCapture);
    case State::paused: return "Paused · " + detail;
    case State::failed: return "Unavailable · " + detail;
    case State::disabled: return "Off";
    case State::permissionRequired: return "Unavailable · no X display";
    case State::ready: return "Ready";
  }
  return {};
}

}  // namespace mivora
