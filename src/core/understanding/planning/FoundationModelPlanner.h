#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/MivoraResources.h"
#include "core/understanding/planning/MivoraPlanModel.h"

namespace mivora {

class LanguageModelService;

// Where the on-device route planner comes from and what it is told: its availability, its
// instructions, and the route descriptions and worked examples of the resource
// "lexicon/planner-examples.json" that the instructions quote.
struct FoundationModelPlanner {
  FoundationModelPlanner() = delete;

  // The route descriptions and worked examples the model is shown.
  struct Guide {
    struct Example {
      std::string query;
      std::string route;
      std::string subject;
      std::optional<std::string> openWithApp;
      std::optional<std::string> sourceApp;
      std::optional<std::string> timePhrase;
      std::optional<std::string> anchor;

      friend bool operator==(const Example&, const Example&) = default;
    };

    std::map<std::string, std::string> routes;  // route name → description, names ascending
    std::vector<Example> examples;              // in file order

    // The guide in the JSON text, or nothing when the text is not a valid guide.
    static std::optional<Guide> decode(std::string_view json);
    // The bundle's guide, or nothing when the file is missing, unreadable or invalid.
    static std::optional<Guide> load(const MivoraResources::Bundle& bundle);

    friend bool operator==(const Guide&, const Guide&) = default;
  };

  // A planner over the on-device model, or nothing when the model is unavailable (always on
  // Linux).
  static std::shared_ptr<MivoraPlanModel> makeIfAvailable(
      std::shared_ptr<LanguageModelService> service);

  // The program's guide, loaded from the resource bundle at the first use and kept.
  static const std::optional<Guide>& guide();

  // The instructions every model session starts with, quoting the program's guide.
  static std::string instructions();
  // The instructions quoting the given guide; without one, no sources and no examples.
  static std::string instructions(const std::optional<Guide>& guide);
};

}  // namespace mivora
