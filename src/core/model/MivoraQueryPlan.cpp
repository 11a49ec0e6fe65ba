#include "core/model/MivoraQueryPlan.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/model/CapabilityRegistry.h"
#include "core/model/StandardFolders.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

constexpr std::size_t kCapOne = 1;
constexpr std::size_t kCapFew = 10;
constexpr std::size_t kCapMany = 50;

// Keeps the first occurrence of each text; canonically equivalent texts count as equal.
std::vector<std::string> withoutDuplicates(std::vector<std::string> texts) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> unique;
  unique.reserve(texts.size());
  for (auto& textValue : texts) {
    if (seen.insert(text::nfc(textValue)).second) unique.push_back(std::move(textValue));
  }
  return unique;
}

std::vector<std::string> withoutEmptyOrDuplicates(std::vector<std::string> texts) {
  std::erase_if(texts, [](const std::string& value) { return value.empty(); });
  return withoutDuplicates(std::move(texts));
}

double clampedConfidence(double confidence) {
  if (std::isnan(confidence)) return 0;
  return std::clamp(confidence, 0.0, 1.0);
}

SearchAction actionFor(MivoraQueryPlan::Operation operation) {
  using Operation = MivoraQueryPlan::Operation;
  switch (operation) {
    case Operation::retrieve:
    case Operation::open: return SearchAction::open;
    case Operation::switchFocus: return SearchAction::switchFocus;
    case Operation::copy: return SearchAction::copyToClipboard;
    case Operation::reveal: return SearchAction::showInFinder;
    case Operation::destructiveAction: return SearchAction::purgeDownloads;
  }
  return SearchAction::open;
}

}  // namespace

MivoraQueryPlan::MivoraQueryPlan(Arguments arguments)
    : capabilityIDs(withoutDuplicates(std::move(arguments.capabilityIDs))),
      terms(withoutEmptyOrDuplicates(arguments.terms)),
      subjectTerms(withoutEmptyOrDuplicates(arguments.subjectTerms ? std::move(*arguments.subjectTerms)
                                                                   : std::move(arguments.terms))),
      anchorTerms(withoutEmptyOrDuplicates(std::move(arguments.anchorTerms))),
      operation(arguments.operation),
      constraints(std::move(arguments.constraints)),
      confidence(clampedConfidence(arguments.confidence)),
      requiresLocalEvidence(arguments.requiresLocalEvidence),
      cardinality(arguments.cardinality),
      ordering(arguments.ordering),
      evidenceRequirement(arguments.evidenceRequirement),
      minimumEvidenceStrength(arguments.minimumEvidenceStrength) {}

MivoraQueryPlan MivoraQueryPlan::validated(const CapabilityRegistry& registry) const {
  MivoraQueryPlan plan = *this;
  std::erase_if(plan.capabilityIDs,
                [&registry](const std::string& id) { return registry.capability(id) == nullptr; });
  plan.confidence = clampedConfidence(confidence);
  plan.requiresLocalEvidence = true;
  plan.terms = withoutDuplicates(subjectTerms);
  return plan;
}

SearchIntent MivoraQueryPlan::searchIntent(std::string rawQuery) const {
  return SearchIntent({
      .objectType = std::nullopt,
      .resourceType = constraints.resourceType,
      .application = std::nullopt,
      .timeRange = constraints.timeRange,
      .sourceApplication = constraints.application,
      .explicitFileType = std::nullopt,
      .folderHint = StandardFolders::userFolderName(constraints.folder),
      .keywords = subjectTerms,
      .action = actionFor(operation),
      .semanticText = std::nullopt,
      .confidence = 1.0,
      .rawQuery = std::move(rawQuery),
      .apiKeyToSave = std::nullopt,
      .openWithAppHint = constraints.openWithApplication,
      .fileExtensions = constraints.fileExtensions,
  });
}

std::optional<std::size_t> MivoraQueryPlan::cap(Cardinality cardinality) {
  switch (cardinality) {
    case Cardinality::one: return kCapOne;
    case Cardinality::few: return kCapFew;
    case Cardinality::many: return kCapMany;
    case Cardinality::all: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace mivora
