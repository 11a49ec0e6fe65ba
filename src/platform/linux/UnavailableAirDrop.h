#pragma once

#include "platform/AirDrop.h"

namespace mivora {

// Linux has no nearby-device sending: nothing is ever sent.
class UnavailableAirDrop final : public AirDrop {
 public:
  bool isAvailable() const override { return false; }
  bool send(const std::filesystem::path&) override { return false; }
};

}  // namespace mivora
