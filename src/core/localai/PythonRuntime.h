#pragma once

#include <optional>
#include <string>

namespace mivora {

// The interpreter the local-AI worker runs on. On Linux that is the distribution's own
// (`/usr/bin/python3` with python3-venv and python3-numpy), which nothing downloads; a runtime
// with an archive address and digest is fetched, checked and unpacked into
// `python-runtime/<version>` instead.
struct PythonRuntime {
  // Names the build and its folder under the runtime root.
  std::string version;
  // The archive (a gzip-compressed tar whose top folder "python" holds "python/bin/python3");
  // none for the distribution's interpreter.
  std::optional<std::string> url;
  // The archive's SHA-256 as 64 lower-case hexadecimal digits.
  std::string sha256;
  // The interpreter used as it is when there is no archive.
  std::string systemInterpreter = "/usr/bin/python3";

  bool isDownloaded() const { return url.has_value(); }

  // The distribution's interpreter: the runtime the program uses.
  static PythonRuntime pinned() { return {.version = "debian-python3"}; }

  friend bool operator==(const PythonRuntime&, const PythonRuntime&) = default;
};

}  // namespace mivora
