// A browser's history database: the first byte chooses a Chromium-family "History" or a
// Firefox "places.sqlite"; the rest is the file, written to a scratch folder and read as the
// launcher reads a profile (visits in a range, with and without terms, and the most visited
// pages).
#include "FuzzSupport.h"
#include "core/browser/FrequentSites.h"
#include "core/browser/HistorySearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  using namespace std::chrono_literals;
  if (size == 0) return 0;
  const bool firefox = data[0] % 2 == 1;
  const auto file =
      fuzz::inputFile(firefox ? "places.sqlite" : "History", data + 1, size - 1);
  const BrowserProfile profile{.name = firefox ? "Firefox" : "Chrome",
                               .profileName = "Default",
                               .database = file,
                               .format = firefox ? BrowserProfile::Format::firefox
                                                 : BrowserProfile::Format::chromium};
  const Date now = fuzz::fixedNow();
  for (const bool retry : {false, true}) {
    (void)BrowserHistory::readProfile(profile, {now - 24h * 7, now}, {}, retry, {}, {});
    (void)BrowserHistory::readProfile(profile, {kDistantPast, Date::max()}, {"a", "%_"}, retry,
                                      {}, {});
  }
  (void)BrowserHistory::frequentSites({profile}, 20);
  return 0;
}
