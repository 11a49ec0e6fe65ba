#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "core/shell/ApplicationSource.h"
#include "core/understanding/analysis/AppCatalogProviding.h"

namespace mivora {

// Applications read from the application catalog, one result per application id.
class CatalogApplicationSource final : public ApplicationSource {
 public:
  static constexpr std::string_view kIdPrefix = "app::";

  explicit CatalogApplicationSource(std::shared_ptr<const AppCatalogProviding> catalog);

  std::vector<SearchCandidate> applications() const override;

 private:
  std::shared_ptr<const AppCatalogProviding> catalog_;
};

}  // namespace mivora
