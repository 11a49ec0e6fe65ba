#pragma once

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

namespace mivora {

// The current mail index and the access found by the last check, rebuilt in the background on
// request. One rebuild runs at a time: a rebuild asked for while one runs only refreshes the
// access, and a refused access never discards an index already built. Any thread.
class MailLibrary {
 public:
  // Makes a new index from the readable stores (MailIndex::build by default).
  using Builder = std::function<std::shared_ptr<const MailIndex>(
      const std::vector<std::string>& roots, const IndexPolicy& policy)>;

  MailLibrary();
  explicit MailLibrary(Builder builder);
  MailLibrary(const MailLibrary&) = delete;
  MailLibrary& operator=(const MailLibrary&) = delete;

  MailAccess access() const;
  std::shared_ptr<const MailIndex> index() const;  // MailIndex::empty() until a build ends
  std::size_t messageCount() const;
  bool isBuilding() const;
  std::vector<std::string> knownPeople() const;

  // Checks the access of `home` and stores it; when the stores can be read and no build runs,
  // builds a new index on the shared thread pool, installs it, then calls `completion` on that
  // thread. The completion is not called when access is refused, no store exists or a build is
  // already running. The build outlives a destroyed library harmlessly.
  void rebuild(const std::string& home, const IndexPolicy& policy,
               std::function<void()> completion = {});

  // Installs an index (and an access, when given), and ends the building state.
  void install(std::shared_ptr<const MailIndex> index, std::optional<MailAccess> access = {});

 private:
  struct State {
    std::mutex mutex;
    std::shared_ptr<const MailIndex> index;  // guarded by mutex
    MailAccess access;                       // guarded by mutex
    bool building = false;                   // guarded by mutex
  };

  Builder builder_;
  std::shared_ptr<State> state_;
};

}  // namespace mivora
