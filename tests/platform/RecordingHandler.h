#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Eventually.h"
#include "platform/Paths.h"

namespace mivora::platformtest {

// A program that writes what it was started with into `output`: "session-leader" when it
// runs in a session of its own (else "shared-session"), its working folder, one line per
// argument, then "end". It uses shell built-ins only, so it runs with any $PATH.
inline void writeRecorder(const std::filesystem::path& program,
                          const std::filesystem::path& output) {
  std::filesystem::create_directories(program.parent_path());
  std::ofstream(program)
      << "#!/bin/sh\n"
      << "read -r pid comm state ppid group session rest < /proc/$$/stat\n"
      << "{\n"
      << "  if [ \"$session\" = \"$$\" ]; then echo session-leader; else echo shared-session; fi\n"
      << "  pwd\n"
      << "  for argument in \"$@\"; do echo \"$argument\"; done\n"
      << "  echo end\n"
      << "} > '" << output.string() << "'\n";
  chmod(program.c_str(), 0755);
}

// The lines the recorder wrote, once it has finished; empty when it never ran.
inline std::vector<std::string> recordedLines(const std::filesystem::path& output) {
  std::vector<std::string> lines;
  eventually([&] {
    std::ifstream file(output);
    lines.clear();
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return !lines.empty() && lines.back() == "end";
  });
  if (lines.empty() || lines.back() != "end") return {};
  lines.pop_back();
  return lines;
}

// A desktop entry in the user's applications folder whose program is a recorder, and, when
// given, the MIME types whose default application it is in the user's mimeapps.list.
class RecordingHandler {
 public:
  RecordingHandler(const std::string& id, const std::string& name,
                   const std::filesystem::path& output, const std::vector<std::string>& types)
      : entry_(paths::xdgDataHome() / "applications" / (id + ".desktop")) {
    const auto program = paths::xdgDataHome() / "recorders" / id;
    writeRecorder(program, output);
    std::string typeList;
    for (const auto& type : types) typeList += type + ";";
    std::filesystem::create_directories(entry_.parent_path());
    std::ofstream(entry_) << "[Desktop Entry]\nType=Application\nName=" << name
                          << "\nExec=" << program.string() << " %F\nMimeType=" << typeList << "\n";
  }
  ~RecordingHandler() { std::filesystem::remove(entry_); }
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  const std::filesystem::path& entry() const { return entry_; }

  // Writes the user's mimeapps.list: `defaults` as "type=id.desktop" lines of the default
  // applications, `added` as lines of the added associations.
  static void writeMimeApps(const std::vector<std::string>& defaults,
                            const std::vector<std::string>& added = {}) {
    std::ostringstream text;
    text << "[Default Applications]\n";
    for (const auto& line : defaults) text << line << "\n";
    text << "[Added Associations]\n";
    for (const auto& line : added) text << line << "\n";
    std::filesystem::create_directories(paths::xdgConfigHome());
    std::ofstream(paths::xdgConfigHome() / "mimeapps.list") << text.str();
  }

 private:
  std::filesystem::path entry_;
};

}  // namespace mivora::platformtest
