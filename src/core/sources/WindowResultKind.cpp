#include "core/sources/WindowResultKind.h"

#include "core/model/KeyHint.h"

namespace mivora {

ResultKind windowResultKind() {
  return {
      .type = SearchCandidateType::window,
      .sectionTitle = "Windows",
      .kindLabel = "Window",
      .actions = ResultKind::sameActions({ResultAction::entry(
          ResultAction::Kind::Case::open, "Switch to Window", "macwindow", KeyHint::kReturn)}),
      .preview = ResultKind::PreviewLayout::window,
      .opening = ResultKind::Opening::focusWindow,
      .tile = ResultKind::sameTile(TileColor::named("purple"), TileColor::named("indigo"),
                                   "macwindow.on.rectangle"),
      .ownIcon = ResultKind::OwnIcon::ofWindow,
      .learnedRoute = ResultKind::sameRoute("windows"),
  };
}

}  // namespace mivora
