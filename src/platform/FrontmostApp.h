#pragma once

#include <memory>
#include <optional>
#include <string>

namespace mivora {

// The application whose window has the focus.
class FrontmostApp {
 public:
  struct Context {
    std::optional<std::string> appName;   // its display name
    std::optional<std::string> bundleId;  // its desktop-file id
    friend bool operator==(const Context&, const Context&) = default;
  };

  virtual ~FrontmostApp() = default;

  // Any thread. Both parts empty when no application has the focus or it cannot be told.
  virtual Context current() const = 0;

  // The process-wide service. Until the X11 reader exists it is the fake, which tells nothing.
  static std::shared_ptr<FrontmostApp> shared();
  // Tests only: replaces the shared service (nullptr restores the default).
  static void setShared(std::shared_ptr<FrontmostApp> service);
};

}  // namespace mivora
