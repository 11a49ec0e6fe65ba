#pragma once

#include "platform/LoginItemService.h"

namespace mivora {

// A login item whose status and failures the test sets.
class FakeLoginItemService final : public LoginItemService {
 public:
  Status status() const override { return status_; }
  std::optional<std::string> registerItem() override {
    ++requests;
    if (failure) return failure;
    status_ = Status::enabled;
    return std::nullopt;
  }
  std::optional<std::string> unregisterItem() override {
    ++requests;
    if (failure) return failure;
    status_ = Status::notRegistered;
    return std::nullopt;
  }

  void setStatus(Status status) { status_ = status; }

  std::optional<std::string> failure;  // when set, requests fail with this description
  int requests = 0;

 private:
  Status status_ = Status::notRegistered;
};

}  // namespace mivora
