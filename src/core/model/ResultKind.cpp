#include "core/model/ResultKind.h"

#include <utility>

namespace mivora {

ResultKind::Actions ResultKind::sameActions(std::vector<ResultAction> menu) {
  return [menu = std::move(menu)](const SearchCandidate&, const ActionContext&) { return menu; };
}

ResultKind::TileOf ResultKind::sameTile(TileColor from, TileColor to, std::string symbol) {
  return [tile = Tile{{from, to}, std::move(symbol)}](const SearchCandidate&) { return tile; };
}

ResultKind::RouteOf ResultKind::sameRoute(std::string_view route) {
  return [route](const SearchCandidate&) { return std::optional(route); };
}

}  // namespace mivora
