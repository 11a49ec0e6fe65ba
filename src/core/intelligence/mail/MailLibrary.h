#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/intelligence/mail/MailAccess.h"
#include "core/intelligence/mail/MailIndex.h"
#include "core/model/IndexPolicy.h"
#include "platform/FolderLister.h"

namespace mivora {

// The current mail index and the access found by the last check, rebuilt in the background on
// request. One rebuild runs at a time: a rebuild asked for while one runs refreshes the access
// and builds once more when the running one ends, so mail delivered meanwhile is not missed;
// a refused access never discards an index already built. Messages a build could not read, their
// storage waiting, answer from the index built before it, and are read by a build of their own
// once that storage answers again. Any thread.
class MailLibrary {
 public:
  // How often the storage of what a build could not read is asked whether it answers again,
  // doubled after each build of its own that still could not read it all.
  static constexpr std::chrono::seconds kWaitingLookInterval{10};
  // How many builds in a row the library starts by itself that still could not read it all
  // (storage that slows without being judged waiting) before it leaves the rest to the next
  // rebuild asked for.
  static constexpr int kMostBuildsByItself = 6;

  // Makes a new index from the readable stores (MailIndex::build by default).
  using Builder = std::function<std::shared_ptr<const MailIndex>(
      const std::vector<std::string>& roots, const IndexPolicy& policy)>;

  // The stores are listed through `lister`, and indexed with MailIndex::build over it.
  explicit MailLibrary(std::shared_ptr<FolderLister> lister);
  MailLibrary(std::shared_ptr<FolderLister> lister, Builder builder);
  MailLibrary(const MailLibrary&) = delete;
  MailLibrary& operator=(const MailLibrary&) = delete;

  MailAccess access() const;
  std::shared_ptr<const MailIndex> index() const;  // MailIndex::empty() until a build ends
  std::size_t messageCount() const;
  bool isBuilding() const;
  std::vector<std::string> knownPeople() const;

  // Checks the access of `home` and stores it; when the stores can be read and no build runs,
  // builds a new index on the shared thread pool, installs it, then calls `completion` on that
  // thread. The completion is not called when access is refused or no store exists; while a
  // build runs, the request is kept for one more build after it, whose end calls the running
  // build's completion again. The build outlives a destroyed library harmlessly.
  void rebuild(const std::string& home, const IndexPolicy& policy,
               std::function<void()> completion = {});

  // Called (on a build's thread) after each build the library starts by itself, once the
  // storage of what a build could not read answers again; none by default.
  void setWhenBuiltAgain(std::function<void()> built);
  // Starts no more builds by itself (the Mail source was switched off).
  void stopBuildingAgain();

  // Installs an index (and an access, when given), and ends the building state.
  void install(std::shared_ptr<const MailIndex> index, std::optional<MailAccess> access = {});

 private:
  struct State {
    State(std::shared_ptr<FolderLister> lister, Builder builder)
        : lister(std::move(lister)), builder(std::move(builder)) {}
    const std::shared_ptr<FolderLister> lister;
    const Builder builder;
    std::mutex mutex;
    std::shared_ptr<const MailIndex> index;  // guarded by mutex
    MailAccess access;                       // guarded by mutex
    bool building = false;                   // guarded by mutex
    bool buildAgain = false;                 // guarded by mutex: asked for during a build
    bool lookingAtWaiting = false;           // guarded by mutex: a look is scheduled
    bool buildsByItself = true;              // guarded by mutex
    int buildsByItselfLeftPending = 0;       // guarded by mutex: in a row
    std::function<void()> whenBuiltAgain;    // guarded by mutex
    std::string home;                        // guarded by mutex: of the last rebuild asked for
    IndexPolicy policy = IndexPolicy::defaultPolicy();  // guarded by mutex: of the last rebuild
  };

  // `byItself`: a build the library starts, left out once it no longer builds by itself.
  static void rebuildIn(const std::shared_ptr<State>& state, const std::string& home,
                        const IndexPolicy& policy, std::function<void()> completion,
                        bool byItself);
  // Asks, after `interval` and then as often, whether the storage of what the index could not
  // read answers again, and then builds it once more.
  static void lookAtWaitingStorage(std::weak_ptr<State> state, std::chrono::seconds interval);

  std::shared_ptr<State> state_;
};

}  // namespace mivora
