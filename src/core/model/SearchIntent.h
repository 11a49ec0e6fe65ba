#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/ResourceType.h"
#include "core/model/SearchAction.h"
#include "core/model/SearchObjectType.h"
#include "core/runtime/Date.h"

namespace mivora {

// The request every source answers. Made through `Arguments`, which fills a missing object
// type from the resource type and the reverse; later assignments derive nothing.
struct SearchIntent {
  struct Arguments {
    std::optional<SearchObjectType> objectType;
    std::optional<ResourceType> resourceType;
    std::optional<std::string> application;
    std::optional<DateInterval> timeRange;
    std::optional<std::string> sourceApplication;
    std::optional<std::string> explicitFileType;
    std::optional<std::string> folderHint;
    std::vector<std::string> keywords;
    SearchAction action = SearchAction::search;
    std::optional<std::string> semanticText;
    double confidence = 0;
    std::string rawQuery;
    std::optional<std::string> apiKeyToSave;  // never filled, never read
    std::optional<std::string> openWithAppHint;
    std::vector<std::string> fileExtensions;
  };

  explicit SearchIntent(Arguments arguments);

  std::optional<SearchObjectType> objectType;
  std::optional<DateInterval> timeRange;
  std::optional<std::string> sourceApplication;
  std::optional<std::string> explicitFileType;
  // The lower-case extensions a file of the resource type's kind must carry; empty, any of the
  // kind's own. Set when the request named a format of the kind ("word documents").
  std::vector<std::string> fileExtensions;
  SearchAction action;
  std::optional<std::string> semanticText;
  double confidence;
  std::optional<ResourceType> resourceType;
  std::optional<std::string> folderHint;
  std::vector<std::string> keywords;
  std::string rawQuery;
  std::optional<std::string> apiKeyToSave;
  std::optional<std::string> openWithAppHint;
  bool newestFirst = false;

  // A second name for `sourceApplication`.
  const std::optional<std::string>& application() const { return sourceApplication; }
  void setApplication(std::optional<std::string> value) { sourceApplication = std::move(value); }

  // Typed text without a single letter or digit ("%%%", "???"): it names no item, so no
  // source may answer it with a listing. False when nothing was typed at all.
  bool namesNothing() const;

  // Field by field; a confidence that is not a number makes two intents unequal.
  friend bool operator==(const SearchIntent&, const SearchIntent&) = default;

  static std::optional<SearchObjectType> deriveObjectType(const std::optional<ResourceType>& resource);
  static std::optional<ResourceType> deriveResourceType(std::optional<SearchObjectType> object);
};

}  // namespace mivora
