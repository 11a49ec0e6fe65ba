#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/runtime/Date.h"
#include "core/understanding/analysis/QueryAnalyzer.h"
#include "probe/Commands.h"

// What the route commands share: the options after their positional argument and an analyser
// built from them, so that example texts and live queries are delexicalised alike.
namespace mivora::probe {

// The "--name value" pairs from position `first` on; a name outside `allowed`, or a name
// without a value, throws `UsageError`.
std::map<std::string, std::string> namedOptions(const Arguments& arguments, std::size_t first,
                                                const std::set<std::string>& allowed,
                                                const std::string& command);

struct RouteAnalysis {
  QueryAnalyzer analyzer;
  Date now;
};

// An analyser over the shipped lexicons with the applications of "--apps" (a catalog file;
// the installed applications without it) and the people of "--people" (a JSON array of
// names; nobody without it), reading times at "--now" (`defaultNow` without it) in "--tz"
// (the process's zone without it).
RouteAnalysis routeAnalysis(const std::map<std::string, std::string>& options, Date defaultNow);

}  // namespace mivora::probe
