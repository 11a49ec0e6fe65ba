#include "core/sources/SystemActionResultKinds.h"

#include <initializer_list>

#include "core/model/KeyHint.h"
#include "core/runtime/Text.h"

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

std::array<TileColor, 2> toggleGradient(const std::string& lowerTitle) {
  if (containsAny(lowerTitle, {"wi-fi", "wifi"})) {
    return {TileColor::named("blue"), TileColor::named("blue", 0.85)};
  }
  if (containsAny(lowerTitle, {"dark mode"})) {
    return {TileColor::named("indigo"), TileColor::named("purple")};
  }
  if (containsAny(lowerTitle, {"battery", "power"})) {
    return {TileColor::named("yellow"), TileColor::named("orange")};
  }
  return {TileColor::named("cyan"), TileColor::named("blue")};
}

std::string toggleSymbol(const std::string& lowerTitle) {
  if (containsAny(lowerTitle, {"wi-fi", "wifi"})) return "wifi";
  if (containsAny(lowerTitle, {"dark mode"})) return "moon.fill";
  if (containsAny(lowerTitle, {"bluetooth"})) return "antenna.radiowaves.left.and.right";
  if (containsAny(lowerTitle, {"power", "battery"})) return "battery.50percent";
  return "switch.2";
}

ResultKind::Actions runActions() {
  return ResultKind::sameActions(
      {ResultAction::entry(Case::open, "Run", "play.fill", KeyHint::kReturn)});
}

}  // namespace

ResultKind calculationResultKind() {
  return {
      .type = SearchCandidateType::calculation,
      .sectionTitle = "Calculator",
      .kindLabel = "Calculator",
      .actions = ResultKind::sameActions(
          {ResultAction::entry(Case::copyText, "Copy Result", "doc.on.doc", KeyHint::kReturn)}),
      .quickActions = {ResultAction::entry(Case::copyText, "Copy", "doc.on.doc")},
      .preview = ResultKind::PreviewLayout::subtitle,
      .opening = ResultKind::Opening::copyCalculation,
      .tile = ResultKind::sameTile(TileColor::named("orange"), TileColor::named("orange", 0.85),
                                   "equal"),
  };
}

ResultKind systemToggleResultKind() {
  return {
      .type = SearchCandidateType::systemToggle,
      .sectionTitle = "System",
      .kindLabel = "System",
      .actions = runActions(),
      .preview = ResultKind::PreviewLayout::subtitle,
      .opening = ResultKind::Opening::runSystemAction,
      .tile =
          [](const SearchCandidate& candidate) {
            const std::string title = text::lowercased(candidate.title());
            return ResultKind::Tile{toggleGradient(title), toggleSymbol(title)};
          },
  };
}

ResultKind shortcutResultKind() {
  return {
      .type = SearchCandidateType::shortcut,
      .sectionTitle = "Shortcuts",
      .kindLabel = "Shortcut",
      .actions = runActions(),
      .preview = ResultKind::PreviewLayout::subtitle,
      .opening = ResultKind::Opening::runShortcut,
      .tile = ResultKind::sameTile(TileColor::named("pink"), TileColor::named("purple"),
                                   "bolt.fill"),
  };
}

}  // namespace mivora
