#include "ui/launcher/CandidateIconStyle.h"

#include <initializer_list>

#include "core/runtime/Text.h"
#include "ui/launcher/LauncherStyle.h"

namespace mivora {
namespace {

using Gradient = std::array<TileColor, 2>;
using Type = SearchCandidateType;

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

Gradient toggleGradient(const std::string& lowerTitle) {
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

}  // namespace

QColor TileColor::color() const {
  if (!name.empty()) return LauncherStyle::named(name, opacity);
  QColor opaque = QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                                   static_cast<float>(blue));
  opaque.setAlphaF(static_cast<float>(opacity));
  return opaque;
}

std::array<TileColor, 2> CandidateIconStyle::gradientColors(const SearchCandidate& candidate) {
  switch (candidate.type()) {
    case Type::file: return {TileColor::named("blue"), TileColor::named("cyan")};
    case Type::application: return {TileColor::named("blue"), TileColor::named("indigo")};
    case Type::window: return {TileColor::named("purple"), TileColor::named("indigo")};
    case Type::clipboard:
      return {TileColor::srgb(0.2, 0.78, 0.35), TileColor::srgb(0.15, 0.65, 0.3)};
    case Type::webPage: return {TileColor::named("teal"), TileColor::named("blue")};
    case Type::calculation: return {TileColor::named("orange"), TileColor::named("orange", 0.85)};
    case Type::systemToggle: return toggleGradient(text::lowercased(candidate.title()));
    case Type::shortcut: return {TileColor::named("pink"), TileColor::named("purple")};
    case Type::calendarEvent: return {TileColor::named("red"), TileColor::named("orange")};
    case Type::terminalCommand: return {TileColor::grey(0.3), TileColor::grey(0.15)};
  }
  return {TileColor::named("blue"), TileColor::named("cyan")};
}

std::string CandidateIconStyle::symbolIcon(const SearchCandidate& candidate) {
  switch (candidate.type()) {
    case Type::file: return candidate.displayIconName();
    case Type::application: return "app.dashed";
    case Type::window: return "macwindow.on.rectangle";
    case Type::clipboard: return "doc.on.clipboard.fill";
    case Type::webPage: return "globe";
    case Type::calculation: return "equal";
    case Type::systemToggle: return toggleSymbol(text::lowercased(candidate.title()));
    case Type::shortcut: return "bolt.fill";
    case Type::calendarEvent: return "calendar";
    case Type::terminalCommand: return "terminal.fill";
  }
  return candidate.displayIconName();
}

}  // namespace mivora
