#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/model/UserSettings.h"
#include "platform/fake/FakeLoginItemService.h"
#include "platform/fake/InMemoryDefaultsStore.h"

namespace mivora {

// Settings read from an in-memory store holding `stored` over the registered defaults.
inline std::shared_ptr<UserSettings> settingsWith(
    std::map<std::string, DefaultsValue> stored = {}) {
  return std::make_shared<UserSettings>(std::make_shared<InMemoryDefaultsStore>(std::move(stored)),
                                        std::make_shared<FakeLoginItemService>());
}

}  // namespace mivora
