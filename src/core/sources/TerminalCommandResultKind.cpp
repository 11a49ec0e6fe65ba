#include "core/sources/TerminalCommandResultKind.h"

#include "core/model/KeyHint.h"

namespace mivora {
namespace {

using Case = ResultAction::Kind::Case;

std::vector<ResultAction> terminalCommandActions(const SearchCandidate& candidate,
                                                 const ResultKind::ActionContext&) {
  if (!candidate.path()) {
    return {ResultAction::entry(Case::copyText, "Copy Command", "doc.on.doc", KeyHint::kReturn)};
  }
  return {
      ResultAction::entry(Case::open, "Open Folder in Terminal", "terminal", KeyHint::kReturn),
      ResultAction::entry(Case::copyText, "Copy Command", "doc.on.doc"),
      ResultAction::entry(Case::reveal, "Show in Files", "folder", KeyHint::kCommandReturn),
  };
}

}  // namespace

ResultKind terminalCommandResultKind() {
  return {
      .type = SearchCandidateType::terminalCommand,
      .sectionTitle = "Terminal",
      .kindLabel = "Command",
      .actions = terminalCommandActions,
      .quickActions = {ResultAction::entry(Case::copyText, "Copy", "doc.on.doc")},
      .preview = ResultKind::PreviewLayout::terminalCommand,
      .opening = ResultKind::Opening::runTerminalCommand,
      .tile = ResultKind::sameTile(TileColor::grey(0.3), TileColor::grey(0.15), "terminal.fill"),
  };
}

}  // namespace mivora
