#include "probe/RouteAnalysis.h"

#include <memory>
#include <vector>

#include "app/context/LiveServices.h"
#include "core/understanding/analysis/StaticAppCatalog.h"
#include "core/understanding/analysis/StaticPeopleCatalog.h"
#include "core/understanding/planning/LiveAppCatalog.h"
#include "core/understanding/temporal/TemporalLexicon.h"
#include "platform/IcuCalendar.h"
#include "probe/ProbeTime.h"

namespace mivora::probe {
namespace {

std::optional<std::string> value(const std::map<std::string, std::string>& options,
                                 const std::string& name) {
  const auto found = options.find(name);
  return found == options.end() ? std::nullopt : std::optional(found->second);
}

std::shared_ptr<const AppCatalogProviding> appCatalog(const std::optional<std::string>& file) {
  if (!file) return LiveServices::appCatalog();
  try {
    return std::make_shared<StaticAppCatalog>(StaticAppCatalog::fromJson(readJsonFile(*file)));
  } catch (const StaticAppCatalog::DecodingError& error) {
    throw UsageError(*file + " is not an application catalog: " + error.what());
  }
}

std::shared_ptr<const PeopleCatalogProviding> peopleCatalog(
    const std::optional<std::string>& file) {
  if (!file) return std::make_shared<StaticPeopleCatalog>();
  const nlohmann::json names = readJsonFile(*file);
  try {
    return std::make_shared<StaticPeopleCatalog>(names.get<std::vector<std::string>>());
  } catch (const nlohmann::json::exception&) {
    throw UsageError(*file + " is not a JSON array of names");
  }
}

}  // namespace

std::map<std::string, std::string> namedOptions(const Arguments& arguments, std::size_t first,
                                                const std::set<std::string>& allowed,
                                                const std::string& command) {
  std::map<std::string, std::string> options;
  for (std::size_t i = first; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (!allowed.contains(name)) throw UsageError(command + ": unknown argument " + name);
    if (i + 1 >= arguments.size()) throw UsageError(command + ": " + name + " needs a value");
    options[name] = arguments[i + 1];
  }
  return options;
}

RouteAnalysis routeAnalysis(const std::map<std::string, std::string>& options, Date defaultNow) {
  const std::optional<std::string> zone = value(options, "--tz");
  std::shared_ptr<IcuCalendar> calendar = IcuCalendar::make(zone);
  if (!calendar) throw UsageError("unknown time zone " + zone.value_or(""));
  const std::optional<std::string> now = value(options, "--now");
  return RouteAnalysis{
      .analyzer = QueryAnalyzer(QueryLexicon::shared(), appCatalog(value(options, "--apps")),
                                peopleCatalog(value(options, "--people")),
                                TemporalResolver(TemporalLexicon::shared(), calendar)),
      .now = now ? parseInstant(*now, *calendar) : defaultNow,
  };
}

}  // namespace mivora::probe
