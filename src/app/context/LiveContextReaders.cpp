#include "app/context/LiveContextReaders.h"

#include <future>
#include <memory>
#include <stop_token>
#include <utility>

#include "app/context/LiveServices.h"
#include "core/browser/BrowserHomes.h"
#include "core/browser/BrowserProfiles.h"
#include "core/browser/HistorySearch.h"
#include "core/capture/ActivityHistory.h"
#include "core/files/FileCandidateProvider.h"
#include "core/model/UserSettings.h"
#include "core/runtime/FailureReport.h"
#include "core/runtime/ThreadPool.h"
#include "core/sources/CalendarContext.h"
#include "core/store/ActivityStore.h"

namespace mivora::LiveContextReaders {

HistoryReading HistoryReading::forCurrentUser() {
  return {
      .profiles =
          [](const std::optional<std::string>& browser) {
            return BrowserHistory::profiles(BrowserHomes::forCurrentUser(), browser);
          },
      .search =
          [](const std::vector<BrowserProfile>& profiles, DateInterval range,
             const std::vector<std::string>& terms, const IndexPolicy& policy,
             const BrowserHistory::CancelTest& cancelled) {
            return BrowserHistory::search(profiles, range, terms, policy, cancelled);
          },
  };
}

ContextSourceReaders::Visits visitsReader(HistoryReading reading) {
  return [reading = std::move(reading)](DateInterval range, const std::vector<std::string>& terms,
                                        const IndexPolicy& policy,
                                        const std::optional<std::string>& browser,
                                        std::stop_token callerStop) {
    std::stop_source readStop;
    // Cancelling the caller stops the read; the callback is gone before the reader returns.
    const std::stop_callback forwardStop(callerStop, [readStop]() mutable {
      readStop.request_stop();
    });
    auto answer = std::make_shared<std::promise<BrowserHistoryResult>>();
    std::future<BrowserHistoryResult> answered = answer->get_future();
    ThreadPool::shared().submit([reading, range, terms, policy, browser, answer,
                                 token = readStop.get_token()] {
      BrowserHistoryResult result;
      try {
        result = reading.search(reading.profiles(browser), range, terms, policy,
                                [token] { return token.stop_requested(); });
      } catch (...) {
        // A reader never fails: a read that threw found nothing.
        FailureReport::shared().note("browser history reader",
                                     "reading the history threw " + currentFailureCause());
      }
      answer->set_value(std::move(result));
    });
    return answered.get();
  };
}

ContextSourceReaders make(ActivityStores stores) {
  ContextSourceReaders readers;
  readers.meetings = [](DateInterval range, std::stop_token stop) {
    return LiveServices::calendar().meetings(range, std::move(stop));
  };
  readers.activity = [history = std::move(stores.history)](
                        const std::set<std::string>& terms,
                        const std::optional<DateInterval>& range, const IndexPolicy& policy,
                        Date now, std::stop_token) {
    return history()->search(terms, range, policy, now);
  };
  readers.files = [](const SearchIntent& intent, std::stop_token stop) {
    return LiveServices::files().fetchCandidates(intent, std::move(stop));
  };
  readers.visits = visitsReader(HistoryReading::forCurrentUser());
  readers.bindTimeline(std::move(stores.timeline),
                       [] { return IndexPolicy::fromSettings(*UserSettings::shared()); });
  return readers;
}

}  // namespace mivora::LiveContextReaders
