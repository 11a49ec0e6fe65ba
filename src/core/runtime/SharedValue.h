#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace mivora {

// A value that never changes once made and whose copies share it: copying costs a reference
// count, not the value, so a long text repeated in many records (the notes of each occurrence
// of a repeating event) is held once. Compared by value; the default is T's empty value. Any
// thread, as a `std::shared_ptr<const T>` is.
template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  // From anything T is made of: `SharedValue<std::optional<std::string>> notes = "Agenda";`
  template <typename From>
    requires(!std::same_as<std::remove_cvref_t<From>, SharedValue> &&
             std::constructible_from<T, From &&>)
  SharedValue(From&& value)  // NOLINT(google-explicit-constructor): stands for the value
      : value_(std::make_shared<const T>(std::forward<From>(value))) {}

  // Shares a value already made (held once for many owners, as a pool of texts does).
  static SharedValue sharing(std::shared_ptr<const T> value) {
    SharedValue shared;
    shared.value_ = std::move(value);
    return shared;
  }

  const T& operator*() const { return value_ ? *value_ : empty(); }
  const T* operator->() const { return &**this; }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    return a.value_ == b.value_ || *a == *b;
  }

 private:
  static const T& empty() {
    static const T none{};
    return none;
  }

  std::shared_ptr<const T> value_;  // null: T's empty value
};

}  // namespace mivora
