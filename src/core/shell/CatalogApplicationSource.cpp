#include "core/shell/CatalogApplicationSource.h"

#include <set>
#include <string>

namespace mivora {

CatalogApplicationSource::CatalogApplicationSource(
    std::shared_ptr<const AppCatalogProviding> catalog)
    : catalog_(std::move(catalog)) {}

std::vector<SearchCandidate> CatalogApplicationSource::applications() const {
  std::vector<SearchCandidate> result;
  if (!catalog_) return result;
  std::set<std::string> seen;
  for (const AppEntry& app : catalog_->apps()) {
    // An application without a bundle location can be neither opened with nor launched.
    if (!app.path || app.path->empty() || app.name.empty()) continue;
    std::string id = std::string(kIdPrefix) + app.bundleID.value_or(*app.path);
    if (!seen.insert(id).second) continue;
    SearchCandidate::Fields fields;
    fields.id = std::move(id);
    fields.type = SearchCandidateType::application;
    fields.title = app.name;
    fields.path = Url::fromFilePath(*app.path);
    fields.appBundleIdentifier = app.bundleID;
    result.emplace_back(std::move(fields));
  }
  return result;
}

}  // namespace mivora
