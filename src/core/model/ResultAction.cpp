#include "core/model/ResultAction.h"

namespace mivora {

ResultAction::Kind::Kind(Case value) : case_(value) {}

ResultAction::Kind ResultAction::Kind::openWithApp(Url application) {
  return Kind(Case::openWithApp, std::move(application));
}

ResultAction::Kind ResultAction::Kind::moveToFolder(Url folder) {
  return Kind(Case::moveToFolder, std::move(folder));
}

std::string ResultAction::Kind::text() const {
  std::string text(toString(case_));
  if (url_) text += "(" + url_->string() + ")";
  return text;
}

}  // namespace mivora
