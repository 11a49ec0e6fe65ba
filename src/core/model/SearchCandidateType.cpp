#include "core/model/SearchCandidateType.h"

namespace mivora {
namespace {

struct Labels {
  std::string_view displayName;
  std::string_view badgeName;
  std::string_view systemImage;
};

constexpr std::array<Labels, enumCount<SearchCandidateType>()> kLabels = {{
    {"File", "FILE", "doc"},
    {"Application", "APP", "app.badge"},
    {"Window", "WINDOW", "macwindow"},
    {"Clipboard", "CLIP", "doc.on.clipboard"},
    {"Website", "WEB", "globe"},
    {"Calculation", "CALC", "equal.circle"},
    {"System", "SYSTEM", "switch.2"},
    {"Shortcut", "SHORTCUT", "bolt.badge.a"},
    {"Event", "EVENT", "calendar"},
    {"Command", "CMD", "terminal"},
}};

const Labels& labels(SearchCandidateType type) { return kLabels[static_cast<std::size_t>(type)]; }

}  // namespace

std::string_view displayName(SearchCandidateType type) { return labels(type).displayName; }
std::string_view badgeName(SearchCandidateType type) { return labels(type).badgeName; }
std::string_view systemImage(SearchCandidateType type) { return labels(type).systemImage; }

}  // namespace mivora
