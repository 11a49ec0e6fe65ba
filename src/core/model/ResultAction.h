#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/model/EnumText.h"
#include "core/model/Url.h"

namespace mivora {

// One entry of a result's actions menu: what it does, how it reads, and its key hint.
class ResultAction {
 public:
  // What an action does. Two cases carry a URL: the application to open with and the folder
  // to move into.
  class Kind {
   public:
    enum class Case {
      openWithApp, moveToFolder, open, reveal, copyPath, copyName, copyFile, copyText,
      openWithMenu, rename, moveToMenu, chooseFolder, share, airDrop, openSourcePage, trash,
      undoLast, quitApp, hideApp
    };

    // A case without a URL; `openWithApp` and `moveToFolder` need theirs (below).
    Kind(Case value);  // NOLINT(google-explicit-constructor): reads as the case name
    static Kind openWithApp(Url application);
    static Kind moveToFolder(Url folder);

    Case value() const { return case_; }
    const std::optional<Url>& url() const { return url_; }
    // The case name, followed by the URL in parentheses for the two cases that carry one.
    std::string text() const;

    friend bool operator==(const Kind&, const Kind&) = default;

   private:
    Kind(Case value, std::optional<Url> url) : case_(value), url_(std::move(url)) {}
    Case case_;
    std::optional<Url> url_;
  };

  ResultAction(Kind kind, std::string title, std::string systemImage,
               std::optional<std::string> hint = std::nullopt, bool destructive = false,
               bool submenu = false)
      : hint(std::move(hint)),
        isDestructive(destructive),
        opensSubmenu(submenu),
        kind_(std::move(kind)),
        title_(std::move(title)),
        systemImage_(std::move(systemImage)) {}

  // The same from constant texts, as the kinds' menus are written.
  static ResultAction entry(Kind kind, std::string_view title, std::string_view systemImage,
                            std::optional<std::string_view> hint = std::nullopt,
                            bool destructive = false, bool submenu = false) {
    std::optional<std::string> hintText;
    if (hint) hintText = std::string(*hint);
    return ResultAction(std::move(kind), std::string(title), std::string(systemImage),
                        std::move(hintText), destructive, submenu);
  }

  const Kind& kind() const { return kind_; }
  const std::string& title() const { return title_; }
  const std::string& systemImage() const { return systemImage_; }
  // The action's identity in lists: its kind's text.
  std::string id() const { return kind_.text(); }

  std::optional<std::string> hint;
  bool isDestructive = false;
  bool opensSubmenu = false;

  friend bool operator==(const ResultAction&, const ResultAction&) = default;

 private:
  Kind kind_;
  std::string title_;
  std::string systemImage_;
};

template <>
struct EnumNames<ResultAction::Kind::Case> {
  static constexpr std::array<std::string_view, 19> names = {
      "openWithApp", "moveToFolder", "open",         "reveal",  "copyPath",     "copyName",
      "copyFile",    "copyText",     "openWithMenu", "rename",  "moveToMenu",   "chooseFolder",
      "share",       "airDrop",      "openSourcePage", "trash", "undoLast",     "quitApp",
      "hideApp"};
};

}  // namespace mivora
