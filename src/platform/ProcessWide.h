#pragma once

#include <memory>
#include <mutex>

namespace mivora {

// The platform's own implementation of a service, made when the program first asks for the
// service and none was installed. Each service declares its specialization beside its
// interface; the platform layer defines them all in one place (platform/linux/Defaults.cpp),
// so the core never names an implementation.
template <class Interface, class... Context>
std::shared_ptr<Interface> platformDefault(Context&... context);

// The one instance of a service the whole process shares: the one installed with `setShared`,
// else the platform's default, made on first use. Installing nullptr brings the default back
// (made again at the next use). Any thread.
template <class Interface>
class ProcessWide {
 public:
  // `context` is what making the default needs (the main loop, for the hot key); later calls
  // get the same service whatever they pass.
  template <class... Context>
  static std::shared_ptr<Interface> shared(Context&... context) {
    std::lock_guard lock(mutex());
    auto& service = installed();
    if (!service) service = platformDefault<Interface, Context...>(context...);
    return service;
  }

  static void setShared(std::shared_ptr<Interface> service) {
    std::lock_guard lock(mutex());
    installed() = std::move(service);
  }

 private:
  // Never destroyed: a thread left running at exit (a reader waiting on storage that stopped
  // answering) may still ask for the service while the program's statics end.
  static std::mutex& mutex() {
    static auto* const guard = new std::mutex;
    return *guard;
  }
  static std::shared_ptr<Interface>& installed() {  // guarded by mutex()
    static auto* const service = new std::shared_ptr<Interface>;
    return *service;
  }
};

}  // namespace mivora
