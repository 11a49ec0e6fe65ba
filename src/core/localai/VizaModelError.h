#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/localai/VizaModelConfiguration.h"

namespace mivora {

// What went wrong with a model's files or the manifest that lists them. It carries no text for
// the user: the install flow words each kind itself. `description()` is for logs and the probe.
struct VizaModelError {
  enum class Kind {
    notInstalled,         // `config`: a listed file is missing from the model's folder
    checksumMismatch,     // `file`: the manifest path of the file whose digest differs
    manifestUnavailable,  // no manifest, or no entry or no valid address for the model
    manifestUnreadable,   // `detail`: the manifest file could not be read
    manifestMalformed,    // `detail`: the manifest is not JSON, or lacks or mistypes a key
  };

  Kind kind = Kind::manifestUnavailable;
  std::optional<VizaModelConfiguration> config;
  std::string file;
  std::string detail;

  static VizaModelError notInstalled(VizaModelConfiguration config);
  static VizaModelError checksumMismatch(std::string file);
  static VizaModelError manifestUnavailable();
  static VizaModelError manifestUnreadable(std::string detail);
  static VizaModelError manifestMalformed(std::string detail);

  std::string description() const;

  friend bool operator==(const VizaModelError&, const VizaModelError&) = default;
};

// A value, or why the model's files or manifest did not give it.
template <typename T>
class VizaModelResult {
 public:
  VizaModelResult(T value) : outcome_(std::move(value)) {}  // NOLINT: implicit by design
  VizaModelResult(VizaModelError error) : outcome_(std::move(error)) {}  // NOLINT

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only when ok().
  const T& value() const& { return std::get<0>(outcome_); }
  T& value() & { return std::get<0>(outcome_); }
  T&& value() && { return std::get<0>(std::move(outcome_)); }
  // Only when not ok().
  const VizaModelError& error() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, VizaModelError> outcome_;
};

// Success, or why it failed.
template <>
class VizaModelResult<void> {
 public:
  VizaModelResult() = default;
  VizaModelResult(VizaModelError error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // Only when not ok().
  const VizaModelError& error() const { return *error_; }

 private:
  std::optional<VizaModelError> error_;
};

}  // namespace mivora
