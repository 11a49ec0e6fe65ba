#include "core/sources/ApplicationResultKind.h"

#include "core/model/KeyHint.h"

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;

std::vector<ResultAction> applicationActions(const SearchCandidate&,
                                             const ResultKind::ActionContext& context) {
  std::vector<ResultAction> list = {
      ResultAction::entry(Case::open, context.isAppRunning ? "Switch to App" : "Open",
                          "arrow.up.forward.app", KeyHint::kReturn),
      ResultAction::entry(Case::reveal, "Show in Files", "folder", KeyHint::kCommandReturn),
      ResultAction::entry(Case::copyPath, "Copy Path", "doc.on.doc"),
  };
  if (context.isAppRunning) {
    list.push_back(ResultAction::entry(Case::hideApp, "Hide", "eye.slash"));
    list.push_back(
        ResultAction::entry(Case::quitApp, "Quit", "power", std::nullopt, /*destructive=*/true));
  }
  return list;
}

}  // namespace

ResultKind applicationResultKind() {
  return {
      .type = SearchCandidateType::application,
      .sectionTitle = "Applications",
      .kindLabel = "Application",
      .actions = applicationActions,
      .quickActions = {ResultAction::entry(Case::reveal, "Reveal", "folder"),
                       ResultAction::entry(Case::copyPath, "Copy Path", "doc.on.doc")},
      .preview = ResultKind::PreviewLayout::document,
      .opening = ResultKind::Opening::switchToApplication,
      .tile = ResultKind::sameTile(TileColor::named("blue"), TileColor::named("indigo"),
                                   "app.dashed"),
      .ownIcon = ResultKind::OwnIcon::ofApplication,
      .learnedRoute = ResultKind::sameRoute("apps"),
  };
}

}  // namespace mivora
