#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/ProcessWide.h"

namespace mivora {

class AirDrop;
template <>
std::shared_ptr<AirDrop> platformDefault<AirDrop>();

// Sends a file to a nearby device.
class AirDrop {
 public:
  // What the launcher says when there is no file or no way to send it.
  static constexpr std::string_view kUnavailableMessage =
      "Sending to nearby devices isn\u2019t available on this computer";

  virtual ~AirDrop() = default;

  // Any thread. Whether files can be sent at all.
  virtual bool isAvailable() const = 0;

  // Main thread. Starts sending the file; the transfer runs on its own and its end is not
  // reported. False when it could not be started.
  virtual bool send(const std::filesystem::path& file) = 0;

  // The process-wide service; on Linux sending is not available.
  static std::shared_ptr<AirDrop> shared() { return ProcessWide<AirDrop>::shared(); }
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<AirDrop> service) {
    ProcessWide<AirDrop>::setShared(std::move(service));
  }
};

}  // namespace mivora
