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

// The distribution's interpreter as a shell script, for tests that need a real environment
// but not a real bootstrap of pip into it: "-m venv" makes the environment without a pip of
// its own (the bootstrap takes seconds per environment, more on a loaded machine), and the
// environment runs the distribution's pip (python3-pip) through its system site packages.
// Everything else goes to /usr/bin/python3 unchanged. The installer's own road with the real
// bootstrap is PythonInstallerTest.theDebianRoadMakesTheEnvironmentAndChecksNumpyOffline.
inline std::string quickEnvironmentInterpreterScript() {
  return "#!/bin/sh\n"
         "if [ \"$1 $2\" = '-m venv' ]; then\n"
         "  shift 2\n"
         "  exec /usr/bin/python3 -m venv --without-pip \"$@\"\n"
         "fi\n"
         "exec /usr/bin/python3 \"$@\"\n";
}

// Writes that script at `path`, executable by its owner.
inline std::filesystem::path writeQuickEnvironmentInterpreter(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << quickEnvironmentInterpreterScript();
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

}  // namespace mivora::localaitest
