#pragma once

#include <cstddef>
#include <string>

#include "core/runtime/Date.h"

namespace mivora {

// How on-screen text capture stands, as the settings page shows it.
struct VisualCaptureHealth {
  enum class State { captured, paused, failed, disabled, permissionRequired, ready };

  State state = State::disabled;
  Date lastCapture;    // captured: when the last frame was recorded
  std::string detail;  // paused: the reason; failed: the error, at most 120 characters

  static constexpr std::size_t kMaximumErrorCharacters = 120;

  static VisualCaptureHealth captured(Date at) { return {State::captured, at, {}}; }
  static VisualCaptureHealth paused(std::string reason) { return {State::paused, {}, std::move(reason)}; }
  // The error cut to its first 120 characters.
  static VisualCaptureHealth failed(const std::string& error);
  static VisualCaptureHealth of(State state) { return {state, {}, {}}; }

  // "Last capture 14:05" (the time of day in the locale's short style), "Paused · screen
  // locked", "Unavailable · BadWindow", "Off", "Unavailable · no X display" (the screen cannot be read), "Ready".
  std::string displayName() const;

  friend bool operator==(const VisualCaptureHealth&, const VisualCaptureHealth&) = default;
};

}  // namespace mivora
