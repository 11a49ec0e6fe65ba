#include "core/sources/ClipboardResultKind.h"

#include "core/model/KeyHint.h"

namespace mivora {

ResultKind clipboardResultKind() {
  using Case = ResultAction::Kind::Case;
  return {
      .type = SearchCandidateType::clipboard,
      .sectionTitle = "Clipboard",
      .kindLabel = "Clipboard",
      .actions = ResultKind::sameActions(
          {ResultAction::entry(Case::copyText, "Copy Again", "doc.on.doc", KeyHint::kReturn)}),
      .quickActions = {ResultAction::entry(Case::copyText, "Copy", "doc.on.doc")},
      .preview = ResultKind::PreviewLayout::clipboard,
      .opening = ResultKind::Opening::copyClipboardEntry,
      .tile = ResultKind::sameTile(TileColor::srgb(0.2, 0.78, 0.35),
                                   TileColor::srgb(0.15, 0.65, 0.3), "doc.on.clipboard.fill"),
      .learnedRoute = ResultKind::sameRoute("clipboard"),
  };
}

}  // namespace mivora
