#include "core/files/FileResultKind.h"

#include "core/model/KeyHint.h"
#include "core/model/MetadataKey.h"

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;

std::vector<ResultAction> fileActions(const SearchCandidate&,
                                      const ResultKind::ActionContext& context) {
  std::vector<ResultAction> list = {
      ResultAction::entry(Case::open, "Open", "arrow.up.forward.app", KeyHint::kReturn),
      ResultAction::entry(Case::reveal, "Show in Files", "folder", KeyHint::kCommandReturn),
      ResultAction::entry(Case::openWithMenu, "Open With\u2026", "square.and.arrow.up.on.square",
                          std::nullopt, false, /*submenu=*/true),
      ResultAction::entry(Case::copyPath, "Copy Path", "doc.on.doc"),
      ResultAction::entry(Case::copyName, "Copy Name", "textformat"),
      ResultAction::entry(Case::copyFile, "Copy File", "doc.on.clipboard"),
      ResultAction::entry(Case::rename, "Rename\u2026", "pencil"),
      ResultAction::entry(Case::moveToMenu, "Move To\u2026", "folder.badge.plus", std::nullopt,
                          false, /*submenu=*/true),
      ResultAction::entry(Case::share, "Share\u2026", "square.and.arrow.up"),
  };
  // AirDrop has no counterpart on this desktop, so its entry is not offered; the action kind
  // stays known for stored routes and the executor.
  if (context.hasSafeSourcePage) {
    list.push_back(
        ResultAction::entry(Case::openSourcePage, "Open Source Page", "globe", KeyHint::kOptionReturn));
  }
  list.push_back(ResultAction::entry(Case::trash, "Move to Trash", "trash", KeyHint::kCommandDelete,
                                     /*destructive=*/true));
  return list;
}

// A folder teaches "folders", the root folder of a project "projects", any other file "files".
std::optional<std::string_view> fileRoute(const SearchCandidate& candidate) {
  if (candidate.metadataValue(std::string(MetadataKey::isDir)) != "true") return "files";
  if (candidate.metadataValue(std::string(MetadataKey::projectRoot)) == candidate.id()) {
    return "projects";
  }
  return "folders";
}

}  // namespace

ResultKind fileResultKind() {
  return {
      .type = SearchCandidateType::file,
      .sectionTitle = {},
      .kindLabel = {},
      .actions = fileActions,
      .quickActions =
          {
              ResultAction::entry(Case::copyFile, "Copy", "doc.on.doc"),
              ResultAction::entry(Case::share, "Share", "square.and.arrow.up"),
              ResultAction::entry(Case::reveal, "Reveal", "folder"),
              ResultAction::entry(Case::trash, "Delete", "trash", std::nullopt,
                                  /*destructive=*/true),
          },
      .preview = ResultKind::PreviewLayout::document,
      .opening = ResultKind::Opening::openFile,
      .tile =
          [](const SearchCandidate& candidate) {
            return ResultKind::Tile{{TileColor::named("blue"), TileColor::named("cyan")},
                                    candidate.displayIconName()};
          },
      .ownIcon = ResultKind::OwnIcon::ofPath,
      .learnedRoute = fileRoute,
  };
}

}  // namespace mivora
