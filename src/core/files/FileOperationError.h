#pragma once

#include <exception>
#include <string>

namespace mivora {

// Why a file operation or its undo did not happen. The launcher shows `errorDescription()`.
class FileOperationError : public std::exception {
 public:
  enum class Kind {
    missing,      // payload: the item's name; the item no longer exists
    invalidName,  // payload: the message; a new name that cannot be used
    failed,       // payload: the message; everything else
  };

  static FileOperationError missing(std::string name) {
    return FileOperationError(Kind::missing, std::move(name));
  }
  static FileOperationError invalidName(std::string message) {
    return FileOperationError(Kind::invalidName, std::move(message));
  }
  static FileOperationError failed(std::string message) {
    return FileOperationError(Kind::failed, std::move(message));
  }

  Kind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }
  // "<name> no longer exists" for `missing`, else the message as it was given.
  const std::string& errorDescription() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const FileOperationError& a, const FileOperationError& b) {
    return a.kind_ == b.kind_ && a.payload_ == b.payload_;
  }

 private:
  FileOperationError(Kind kind, std::string payload)
      : kind_(kind),
        payload_(std::move(payload)),
        description_(kind == Kind::missing ? payload_ + " no longer exists" : payload_) {}

  Kind kind_;
  std::string payload_;
  std::string description_;
};

}  // namespace mivora
