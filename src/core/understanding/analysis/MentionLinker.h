#pragma once

#include "core/understanding/analysis/AnalysisPass.h"
#include "core/understanding/analysis/AppCatalogProviding.h"
#include "core/understanding/analysis/PeopleCatalogProviding.h"

// The stages of an analysis that find the people and the installed applications a query
// names. Application names are often ordinary words ("notes", "photos"), so a name made only
// of common words needs context before it counts.
namespace mivora::analysis {

// Full names anywhere; a first name alone only after "from", "by", "with", "and", "between"
// or "to", or before "sent". Appends to `people` and gives the role `person`.
void linkPeople(AnalysisPass& pass, const PeopleCatalogProviding& catalog);

// Exact aliases of up to four tokens, longest first; then single tokens one edit from an
// alias; finally, when no target was named, the words after the last open-with marker scored
// against every application. Appends to `apps` and gives the roles `app`, `browser` and
// `marker`.
void linkApps(AnalysisPass& pass, const AppCatalogProviding& catalog);

}  // namespace mivora::analysis
