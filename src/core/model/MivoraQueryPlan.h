#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/EnumText.h"
#include "core/model/EvidenceStrength.h"
#include "core/model/ResourceType.h"
#include "core/model/SearchIntent.h"
#include "core/runtime/Date.h"

namespace mivora {

class CapabilityRegistry;

// The capability-level plan: which capabilities to ask and with what, and how many results
// of which order are wanted. Made through `Arguments`, which normalises the lists and the
// confidence.
struct MivoraQueryPlan {
  enum class Operation { retrieve, open, switchFocus, copy, reveal, destructiveAction };
  enum class TemporalRelation { during, before, after, around };
  enum class Activity { viewed, opened, edited, created, copied, visited, downloaded, workedOn };
  enum class Cardinality { one, few, many, all };
  enum class Ordering { first, last, newest, oldest, mostFrequent, longestSession, relevance };
  enum class EvidenceRequirement { anyLocalEvidence, directObservation, contentMatch };

  struct Constraints {
    std::optional<ResourceType> resourceType;
    std::optional<std::string> application;
    std::optional<DateInterval> timeRange;
    std::optional<std::string> folder;
    std::optional<std::string> openWithApplication;
    std::optional<TemporalRelation> temporalRelation;
    std::optional<Activity> activity;
    std::vector<std::string> fileExtensions;  // a format of the resource's kind; empty: any

    friend bool operator==(const Constraints&, const Constraints&) = default;
  };

  struct Arguments {
    std::vector<std::string> capabilityIDs;
    std::vector<std::string> terms;
    std::optional<std::vector<std::string>> subjectTerms;  // the terms when absent
    std::vector<std::string> anchorTerms;
    Operation operation = Operation::retrieve;
    Constraints constraints;
    double confidence = 0;
    bool requiresLocalEvidence = false;
    Cardinality cardinality = Cardinality::all;
    Ordering ordering = Ordering::relevance;
    EvidenceRequirement evidenceRequirement = EvidenceRequirement::anyLocalEvidence;
    std::optional<EvidenceStrength> minimumEvidenceStrength;
  };

  explicit MivoraQueryPlan(Arguments arguments);

  std::vector<std::string> capabilityIDs;
  std::vector<std::string> terms;
  std::vector<std::string> subjectTerms;
  std::vector<std::string> anchorTerms;
  Operation operation;
  Constraints constraints;
  double confidence;
  bool requiresLocalEvidence;
  Cardinality cardinality;
  Ordering ordering;
  EvidenceRequirement evidenceRequirement;
  std::optional<EvidenceStrength> minimumEvidenceStrength;

  const std::optional<Activity>& activity() const { return constraints.activity; }

  // A copy keeping only registered capabilities, with clamped confidence, local evidence
  // required and terms equal to the subject terms.
  MivoraQueryPlan validated(const CapabilityRegistry& registry) const;

  // The intent every capability of this plan receives.
  SearchIntent searchIntent(std::string rawQuery) const;

  // The number of results the cardinality keeps; nothing for `all`.
  static std::optional<std::size_t> cap(Cardinality cardinality);

  // Field by field; a confidence that is not a number equals nothing.
  friend bool operator==(const MivoraQueryPlan&, const MivoraQueryPlan&) = default;
};

template <>
struct EnumNames<MivoraQueryPlan::Operation> {
  static constexpr std::array<std::string_view, 6> names = {
      "retrieve", "open", "switchFocus", "copy", "reveal", "destructiveAction"};
};
template <>
struct EnumNames<MivoraQueryPlan::TemporalRelation> {
  static constexpr std::array<std::string_view, 4> names = {"during", "before", "after", "around"};
};
template <>
struct EnumNames<MivoraQueryPlan::Activity> {
  static constexpr std::array<std::string_view, 8> names = {
      "viewed", "opened", "edited", "created", "copied", "visited", "downloaded", "workedOn"};
};
template <>
struct EnumNames<MivoraQueryPlan::Cardinality> {
  static constexpr std::array<std::string_view, 4> names = {"one", "few", "many", "all"};
};
template <>
struct EnumNames<MivoraQueryPlan::Ordering> {
  static constexpr std::array<std::string_view, 7> names = {
      "first", "last", "newest", "oldest", "mostFrequent", "longestSession", "relevance"};
};
template <>
struct EnumNames<MivoraQueryPlan::EvidenceRequirement> {
  static constexpr std::array<std::string_view, 3> names = {
      "anyLocalEvidence", "directObservation", "contentMatch"};
};

}  // namespace mivora
