#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/ContextualMivora.h"
#include "core/model/MivoraQueryPlan.h"
#include "core/model/RecentItemQuery.h"
#include "core/model/ResourceType.h"
#include "core/model/SearchIntent.h"
#include "core/understanding/MivoraPlan.h"
#include "core/understanding/analysis/QueryLexicon.h"
#include "core/understanding/planning/QueryPlan.h"

// The forms other parts of the system need of an understood plan: which capabilities to ask,
// the intent every source receives, the capability-level plan, the request of contextual
// search, the recent-items request and the code-or-mail plan. Pure functions of the plan;
// any thread.
namespace mivora {

// The folder name that turns a system request into clearing the downloads, compared exactly.
inline constexpr std::string_view kDownloadsFolder = "Downloads";

// Below this confidence a route's own sources are not trusted to be the only ones asked.
inline constexpr double kSureRouteConfidence = 0.5;

// A plain search by words: route files, task find, ordered by relevance, with no file kind,
// folder, time range or application. Keywords do not matter.
bool isBareKeywordSearch(const MivoraPlan& plan);

// Whether file search may stand in for the plan's route: it has keywords (else it lists files
// by date), no "@" filter, and is no system action (no file does "put the laptop to sleep").
bool mayFallBackToFiles(const MivoraPlan& plan);

// The capabilities to ask, in order: by route (a bare keyword search asks the broad set of
// route any), with "open_with" in front for the task openWith outside folders and projects,
// and "file_search" last when the route is unsure (below `kSureRouteConfidence`), does not
// ask it already and file search may stand in for it.
std::vector<std::string> capabilityIDs(const MivoraPlan& plan);

// The resource filter the plan implies; none for a bare keyword search and for routes that
// filter by nothing.
std::optional<ResourceType> resourceType(const MivoraPlan& plan);

// The intent every source, ranker and reranker receives. Its object type stays absent: it is
// not derived from the resource type. Its folder hint is the user's own name of the plan's
// standard folder ("Téléchargements" for Downloads), as user-dirs.dirs gives it.
SearchIntent searchIntent(const MivoraPlan& plan);

// The plan file search answers when every source of the plan's route answered nothing: the
// same request on the route files (a task that means nothing for a file becomes find). None
// when file search may not stand in for the route (`mayFallBackToFiles`) or already ran with
// the same kind filter, which would only find the same nothing again.
std::optional<MivoraPlan> filesFallback(const MivoraPlan& plan);

// The capability-level plan of `plan` asked of file search alone.
MivoraQueryPlan fileSearchPlan(const MivoraPlan& plan);

// The plan the capability executor runs: the capabilities and keywords without repeats, the
// plan's constraints, full confidence and few results in relevance order.
MivoraQueryPlan mivoraQueryPlan(const MivoraPlan& plan);

// The recently-used-item request of a plan that asks for recent use on the routes files,
// folders, projects or activity; none otherwise, and none for activity without a file kind.
std::optional<RecentItemQuery> recentItemQuery(const MivoraPlan& plan);

// The request of contextual search for the route activity; none for every other route. Web
// questions search with `webSearchTerms` of the plan's keywords in `lexicon`.
std::optional<ContextualMivora> contextualMivora(
    const MivoraPlan& plan, const QueryLexicon& lexicon = QueryLexicon::shared());

// The keywords of a web question: lower-cased, content words replaced by the sites that host
// such content, words that only say "the web" dropped, repeats removed (first kept).
std::vector<std::string> webSearchTerms(const std::vector<std::string>& terms,
                                        const QueryLexicon& lexicon);

// The rule-based code-and-mail plan of the raw query for the routes code and mail, with the
// user's known correspondents. For the routes files and any, a mail plan only when the query
// names a known correspondent and either a kind of thing mail brings (an invoice, a contract,
// an attachment, a PDF, a photo) or a sending word ("sent", "mailed", "emailed", "from"): mail
// is then asked beside the files. None for every other route.
std::optional<QueryPlan> codeOrMailPlan(const MivoraPlan& plan,
                                        const std::vector<std::string>& knownPeople);

}  // namespace mivora
