#include "core/shell/presentation/ResultGroupingLabels.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/model/MetadataKey.h"
#include "core/model/ResultKinds.h"
#include "core/runtime/IcuText.h"
#include "core/runtime/Text.h"
#include "platform/FileTypeDescriptions.h"

namespace mivora::ResultGrouping {
namespace {

bool isFolder(const SearchCandidate& candidate) {
  return candidate.metadataValue(std::string(MetadataKey::isDir)) == "true";
}

std::string lowerExtension(const SearchCandidate& candidate) {
  return candidate.path() ? text::lowercased(candidate.path()->pathExtension()) : std::string();
}

std::string uppercased(std::string_view utf8) {
  icu::UnicodeString text = text::toUnicode(utf8);
  text.toUpper(icu::Locale::getRoot());
  return text::toUtf8(text);
}

std::string withFirstCharacterUppercased(const std::string& label) {
  const icu::UnicodeString text = text::toUnicode(label);
  if (text.isEmpty()) return label;
  const int32_t firstLength = U16_LENGTH(text.char32At(0));
  icu::UnicodeString first(text, 0, firstLength);
  first.toUpper(icu::Locale::getRoot());
  return text::toUtf8(first + icu::UnicodeString(text, firstLength));
}

class KindLabelCache {
 public:
  std::optional<std::string> find(const std::string& extension) const {
    std::lock_guard lock(mutex_);
    const auto found = labels_.find(extension);
    if (found == labels_.end()) return std::nullopt;
    return found->second;
  }
  void store(const std::string& extension, const std::string& label) {
    std::lock_guard lock(mutex_);
    labels_[extension] = label;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    labels_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> labels_;  // guarded by mutex_
};

KindLabelCache& kindLabelCache() {
  static KindLabelCache cache;
  return cache;
}

std::string fileKindLabel(const std::string& extension) {
  if (extension.empty()) return "Document";
  if (auto cached = kindLabelCache().find(extension)) return *cached;
  const std::string description = FileTypeDescriptions::shared()->description(extension).value_or(
      uppercased(extension) + " file");
  std::string label = withFirstCharacterUppercased(description);
  kindLabelCache().store(extension, label);
  return label;
}

}  // namespace

std::string kindLabel(const SearchCandidate& candidate) {
  const std::string_view label = ResultKinds::of(candidate.type()).kindLabel;
  if (!label.empty()) return std::string(label);
  if (isFolder(candidate)) return "Folder";
  // A mail store's message file ends in its delivery flags (":2,S"), not in an extension.
  if (candidate.id().starts_with("mail::")) return fileKindLabel("eml");
  return fileKindLabel(lowerExtension(candidate));
}

void purgeKindLabels() { kindLabelCache().clear(); }

}  // namespace mivora::ResultGrouping
