#pragma once

#include <string>
#include <vector>

#include "core/understanding/analysis/AnalysisPass.h"

namespace mivora::analysis {

// The query as the intent router reads it: times, applications, browsers, people, symbols and
// file names replaced by "TIME", "APP", "BROWSER", "PERSON", "SYMBOL" and "FILENAME", a run of
// one placeholder written once, so that "open report.pdf in pages" and "open notes.txt in word"
// both read "open FILENAME in APP". Other tokens stay as given. `roles` is as long as `tokens`.
std::string delexicalize(const std::vector<std::string>& tokens, const std::vector<Role>& roles);

}  // namespace mivora::analysis
