#include "core/browser/WebPageResultKind.h"

#include "core/model/KeyHint.h"

namespace mivora {

ResultKind webPageResultKind() {
  return {
      .type = SearchCandidateType::webPage,
      .sectionTitle = "Websites",
      .kindLabel = "Website",
      .actions = ResultKind::sameActions({ResultAction::entry(
          ResultAction::Kind::Case::open, "Open Website", "globe", KeyHint::kReturn)}),
      .preview = ResultKind::PreviewLayout::webPage,
      .opening = ResultKind::Opening::openWebPage,
      .tile = ResultKind::sameTile(TileColor::named("teal"), TileColor::named("blue"), "globe"),
  };
}

}  // namespace mivora
