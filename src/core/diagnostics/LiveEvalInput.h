#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics/LiveEvalRecords.h"

namespace mivora::LiveEval {

// The queries of an input file's text: one JSON object with the text members `id` and `q` per
// line. Lines end at a line feed, with or without a carriage return before it; blank lines,
// lines that do not begin with "{" once spaces and tabs are trimmed, and lines that do not
// decode (bad JSON, a missing member, an `id` or `q` that is not text) are skipped silently.
std::vector<Input> parseInput(std::string_view text);

// What reading the input file gave: its queries, or nothing when the file cannot be read or is
// not UTF-8 throughout.
struct InputFile {
  std::optional<std::vector<Input>> inputs;
  // Why there are none, when the file itself says: "line 3 is not UTF-8 (at byte 17 of the
  // line)", lines counted from 1 as the line feeds part them, as do the bytes of a line. Empty
  // when the file is missing, a folder or unreadable.
  std::string problem;
};

InputFile readInput(const std::filesystem::path& path);

}  // namespace mivora::LiveEval
