#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mivora::localaitest {

// A stand-in for python3 as a shell script: "-m venv … <dir>" makes <dir>/bin/python3 a copy
// of itself, "-m pip …" and "-c …" run the given shell lines. Every call appends "begin <what>"
// and "end <what>" to `log`, so tests see the order of the installers' children.
inline std::filesystem::path writeFakeInterpreter(const std::filesystem::path& path,
                                                  const std::filesystem::path& log,
                                                  const std::string& venvLines = "",
                                                  const std::string& pipLines = "",
                                                  const std::string& importLines = "") {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n"
                      << "what=$2\n"
                      << "echo \"begin $what\" >> '" << log.string() << "'\n"
                      << "case \"$1 $2\" in\n"
                      << "  '-m venv') " << venvLines
                      << "\n    mkdir -p \"$4/bin\" && cp \"$0\" \"$4/bin/python3\" ;;\n"
                      << "  '-m pip') " << pipLines << "\n    ;;\n"
                      << "  -c*) " << importLines << "\n    ;;\n"
                      << "esac\n"
                      << "echo \"end $what\" >> '" << log.string() << "'\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace mivora::localaitest
