#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/ShellServices.h"

namespace mivora {

// What the launcher needs of code and mail intelligence: the people known from mail, the
// on-device planner's switches and warm-up, and the rebuild of the in-memory mail index. Any
// thread; implementations guard their own state.
class CodeMailPlanner {
 public:
  virtual ~CodeMailPlanner() = default;

  virtual std::vector<std::string> knownPeople() const = 0;
  // Whether the on-device refinement of code and mail plans is switched on.
  virtual bool isEnabled() const = 0;
  // Whether its planning model can run on this machine now.
  virtual bool isModelAvailable() const = 0;
  virtual void prewarm() = 0;
  // Rebuilds the mail index of `home` in the background and hands the people it knows to the
  // planner, then keeps it following the mail stores (mail delivered while the program runs);
  // does not wait. `ended`, when set, is called once on any thread: when the new index is in
  // place, at once when there is no mail store to read, or when a rebuild already under way
  // takes this one over (it builds once more when it ends).
  virtual void rebuildMailIndex(const std::string& home, std::function<void()> ended) = 0;
  // Stops following the mail stores (the Mail source was switched off).
  virtual void stopWatchingMail() = 0;

  // The program's `QueryPlanner`: its setting, model and known people, which a rebuild of the
  // program's mail index replaces when it finishes (both from `services`).
  static std::shared_ptr<CodeMailPlanner> live(const ShellServices& services);
};

}  // namespace mivora
