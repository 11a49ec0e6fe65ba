#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/model/MivoraActivity.h"
#include "core/model/SearchCandidateType.h"
#include "core/runtime/Date.h"
#include "platform/Calendar.h"

// The script `capture replay` carries out (its format: tools/probe/README.md), with every time
// resolved to an instant.
namespace mivora::probe {

struct ScriptTab {
  std::string title;
  std::string url;
};

// A window in front from `at` up to (not including) `until`.
struct ScriptWindow {
  Date at;
  Date until;
  std::optional<std::string> app;
  std::optional<std::string> bundleId;
  std::string title;
  std::optional<std::string> document;
  std::int64_t pid = 0;
  std::uint32_t windowId = 0;
  std::optional<ScriptTab> frontTab;  // a browser's, when the script names its address
  std::vector<ScriptTab> tabs;        // the browser's open tabs
  std::vector<std::string> text;      // the lines on the window
};

struct ScriptCopy {
  Date at;
  std::string id;                  // "clip::…"
  std::optional<std::string> app;  // the front application's when absent
};

struct ScriptOpened {
  Date at;
  MivoraActivity::Kind kind = MivoraActivity::Kind::opened;
  SearchCandidateType type = SearchCandidateType::file;
  std::string id;
  std::string title;
  std::optional<std::string> path;
  std::optional<std::string> subtitle;
  std::optional<std::string> app;
};

struct ScriptSpan {
  Date at;
  Date until;
};

struct CaptureScript {
  Date start;
  Date end;
  std::vector<ScriptWindow> windows;
  std::vector<ScriptCopy> copies;
  std::vector<ScriptOpened> opened;
  std::vector<ScriptSpan> locked;

  // The window in front at that instant: the last listed whose span holds it.
  const ScriptWindow* windowAt(Date instant) const;
  bool isLockedAt(Date instant) const;

  // Throws `UsageError` naming what is wrong.
  static CaptureScript parse(const nlohmann::json& json, const Calendar& calendar);
};

}  // namespace mivora::probe
