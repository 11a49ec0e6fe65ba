#include "core/model/SearchIntent.h"

#include <algorithm>

#include "core/runtime/Text.h"

namespace mivora {

SearchIntent::SearchIntent(Arguments arguments)
    : objectType(arguments.objectType),
      timeRange(arguments.timeRange),
      sourceApplication(arguments.sourceApplication ? std::move(arguments.sourceApplication)
                                                    : std::move(arguments.application)),
      explicitFileType(std::move(arguments.explicitFileType)),
      fileExtensions(std::move(arguments.fileExtensions)),
      action(arguments.action),
      semanticText(std::move(arguments.semanticText)),
      confidence(arguments.confidence),
      resourceType(arguments.resourceType),
      folderHint(std::move(arguments.folderHint)),
      keywords(std::move(arguments.keywords)),
      rawQuery(std::move(arguments.rawQuery)),
      apiKeyToSave(std::move(arguments.apiKeyToSave)),
      openWithAppHint(std::move(arguments.openWithAppHint)) {
  if (!objectType) objectType = deriveObjectType(resourceType);
  if (!resourceType) resourceType = deriveResourceType(objectType);
}

namespace {

bool hasLetterOrDigit(std::string_view utf8) {
  return std::ranges::any_of(text::codePoints(utf8), text::isLetterOrDigit);
}

}  // namespace

bool SearchIntent::namesNothing() const {
  const bool typed = !text::trimmedWhitespace(rawQuery).empty() ||
                     std::ranges::any_of(keywords, [](const std::string& k) { return !k.empty(); });
  return typed && !hasLetterOrDigit(rawQuery) &&
         std::ranges::none_of(keywords, [](const std::string& k) { return hasLetterOrDigit(k); });
}

std::optional<SearchObjectType> SearchIntent::deriveObjectType(
    const std::optional<ResourceType>& resource) {
  if (!resource) return std::nullopt;
  switch (resource->kind) {
    case ResourceType::Kind::file:
      if (resource->fileCategory == FileCategory::screenshot) return SearchObjectType::screenshot;
      if (resource->fileCategory == FileCategory::folder) return SearchObjectType::folder;
      if (resource->fileCategory == FileCategory::project) return SearchObjectType::project;
      return SearchObjectType::file;
    case ResourceType::Kind::application:
    case ResourceType::Kind::window:
      return SearchObjectType::any;
    case ResourceType::Kind::clipboard:
      return SearchObjectType::clipboard;
  }
  return std::nullopt;
}

std::optional<ResourceType> SearchIntent::deriveResourceType(std::optional<SearchObjectType> object) {
  if (!object) return std::nullopt;
  switch (*object) {
    case SearchObjectType::file: return ResourceType::file();
    case SearchObjectType::folder: return ResourceType::file(FileCategory::folder);
    case SearchObjectType::project: return ResourceType::file(FileCategory::project);
    case SearchObjectType::screenshot: return ResourceType::file(FileCategory::screenshot);
    case SearchObjectType::clipboard: return ResourceType::clipboard();
    case SearchObjectType::browserPage:
    case SearchObjectType::workSession:
    case SearchObjectType::any:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace mivora
