#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "NamedRows.h"
#include "core/localai/InstallCancelled.h"
#include "core/localai/VizaPythonEnvironmentError.h"
#include "core/localai/VizaPythonEnvironmentInstaller.h"
#include "localai/FakeInterpreter.h"
#include "localai/LoopbackServer.h"
#include "localai/TestInstallServices.h"
#include "platform/FileDigest.h"
#include "platform/ScopedEnvironment.h"
#include "store/ScratchFolder.h"

namespace mivora {
namespace {

namespace fs = std::filesystem;
using Phase = PythonEnvironmentProgress;
using Kind = VizaPythonEnvironmentError::Kind;
using localaitest::writeFakeInterpreter;

constexpr std::string_view kOfflineRequirements = "--no-index\nnumpy>=1.24\n";

std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream contents;
  contents << stream.rdbuf();
  return contents.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) found.push_back(line);
  return found;
}

// A data folder of its own per test: pyenv, python-runtime and the requirements list.
class PythonInstallerTest : public testing::Test {
 protected:
  VizaPythonEnvironmentInstaller installer(PythonRuntime runtime) {
    return VizaPythonEnvironmentInstaller(localaitest::testInstallServices(), scratch / "pyenv",
                                          scratch / "python-runtime",
                                          std::move(runtime), scratch / "requirements-viza.txt");
  }
  // The distribution's road with a stand-in interpreter.
  VizaPythonEnvironmentInstaller fakeInstaller(const std::string& venvLines = "",
                                               const std::string& pipLines = "",
                                               const std::string& importLines = "") {
    PythonRuntime runtime = PythonRuntime::pinned();
    runtime.systemInterpreter =
        writeFakeInterpreter(scratch / "usr/bin/python3", log(), venvLines, pipLines, importLines)
            .string();
    return installer(runtime);
  }
  fs::path log() const { return scratch / "children.log"; }

  VizaPythonEnvironmentError failure(VizaPythonEnvironmentInstaller&& subject) {
    try {
      subject.install();
    } catch (const VizaPythonEnvironmentError& error) {
      return error;
    }
    ADD_FAILURE() << "the install succeeded";
    return {Kind::runtimeChecksumMismatch, "none"};
  }

  storetest::ScratchFolder scratch;
  fs::path requirements = scratch.write("requirements-viza.txt", kOfflineRequirements);
  std::vector<Phase> phases;
  PythonEnvironmentProgressHandler record = [this](Phase phase) { phases.push_back(phase); };
};

// --- the distribution's interpreter, for real ---

TEST_F(PythonInstallerTest, theDebianRoadMakesTheEnvironmentAndChecksNumpyOffline) {
  auto subject = installer(PythonRuntime::pinned());
  const fs::path python = subject.install(record);
  EXPECT_EQ(python, scratch / "pyenv/bin/python3");
  EXPECT_EQ(phases, (std::vector{Phase::creatingVirtualEnvironment, Phase::installingDependencies,
                                 Phase::ready}));
  const fs::path marker = scratch / "pyenv/.viza-requirements-installed";
  EXPECT_EQ(readFile(marker), sha256HexOfFile(requirements));
  EXPECT_TRUE(subject.isInstalled());

  std::ofstream(marker, std::ios::app) << "\n";
  EXPECT_FALSE(subject.isInstalled()) << "a marker with a line end";
  std::ofstream(marker, std::ios::trunc) << sha256HexOfFile(requirements);
  EXPECT_TRUE(subject.isInstalled());
  scratch.write("requirements-viza.txt", "--no-index\nnumpy>=1.20\n");
  EXPECT_FALSE(subject.isInstalled()) << "a changed requirements list";
}

TEST_F(PythonInstallerTest, aPackageThatWouldDownloadFailsWithPipsMessage) {
  scratch.write("requirements-viza.txt", "--no-index\nnotthere==1.0\n");
  // A real environment and the distribution's real pip; the environment is made without
  // bootstrapping a pip of its own, which the case above already does.
  PythonRuntime runtime = PythonRuntime::pinned();
  runtime.systemInterpreter =
      localaitest::writeQuickEnvironmentInterpreter(scratch / "usr/bin/python3").string();
  const auto error = failure(installer(runtime));
  EXPECT_EQ(error.kind(), Kind::dependencyInstallFailed);
  EXPECT_TRUE(error.payload().starts_with("ERROR: Could not find a version")) << error.payload();
  EXPECT_TRUE(fs::exists(scratch / "pyenv/bin/python3"));
  EXPECT_FALSE(fs::exists(scratch / "pyenv/.viza-requirements-installed"));
}

// --- the distribution's road, its faults, with a stand-in interpreter ---

struct DebianFaultRow {
  const char* name;
  std::string venvLines;
  std::string importLines;
  std::string pipLines;
  Kind kind;
  std::string payload;
};

class PythonInstallerDebianFault : public PythonInstallerTest,
                                   public testing::WithParamInterface<DebianFaultRow> {};

TEST_P(PythonInstallerDebianFault, failsItsPhaseWithThePayload) {
  const auto& row = GetParam();
  const auto error = failure(fakeInstaller(row.venvLines, row.pipLines, row.importLines));
  EXPECT_EQ(error.kind(), row.kind);
  EXPECT_EQ(error.payload(), row.payload);
  EXPECT_FALSE(fs::exists(scratch / "pyenv/.viza-requirements-installed"));
}

INSTANTIATE_TEST_SUITE_P(
    VizaPythonEnvironmentInstaller, PythonInstallerDebianFault,
    testing::Values(
        DebianFaultRow{"NoVenvModule", "echo 'No module named venv' >&2; exit 1", "", "",
                       Kind::venvCreationFailed,
                       "No module named venv\nInstall the Debian package python3-venv."},
        DebianFaultRow{"VenvWithoutInterpreter", "exit 0", "", "", Kind::venvCreationFailed,
                       "venv created but python3 executable missing"},
        DebianFaultRow{"NoNumpy", "", "echo \"No module named 'numpy'\" >&2; exit 1", "",
                       Kind::dependencyInstallFailed,
                       "No module named 'numpy'\nInstall the Debian package python3-numpy."},
        DebianFaultRow{"PipSaysWhy", "", "", "echo 'ERROR: broken' >&2; exit 1",
                       Kind::dependencyInstallFailed, "ERROR: broken\n"},
        DebianFaultRow{"PipSaysNothing", "", "", "exit 1", Kind::dependencyInstallFailed, ""},
        DebianFaultRow{"PipSaysNoText", "", "", "printf '\\377\\376' >&2; exit 3",
                       Kind::dependencyInstallFailed, "exit code 3"}),
    rowName);

TEST_F(PythonInstallerTest, aMissingInterpreterNamesItsDebianPackage) {
  PythonRuntime runtime = PythonRuntime::pinned();
  runtime.systemInterpreter = (scratch / "nowhere/python3").string();
  const auto error = failure(installer(runtime));
  EXPECT_EQ(error.kind(), Kind::runtimeDownloadFailed);
  EXPECT_EQ(error.payload(),
            runtime.systemInterpreter + " is missing\nInstall the Debian package python3.");
}

TEST_F(PythonInstallerTest, aMissingRequirementsListFailsAfterTheEnvironment) {
  fs::remove(requirements);
  auto subject = fakeInstaller();
  EXPECT_FALSE(subject.isInstalled());
  const auto error = failure(std::move(subject));
  EXPECT_EQ(error.kind(), Kind::dependencyInstallFailed);
  EXPECT_EQ(error.payload(), "requirements-viza.txt resource missing");
}

TEST_F(PythonInstallerTest, childrenRunWithoutThisMachinesPipSettings) {
  const platformtest::ScopedEnvironment findLinks("PIP_FIND_LINKS", "/opt/wheels");
  const platformtest::ScopedEnvironment other("MIVORA_KEPT", "yes");
  const auto environment = VizaPythonEnvironmentInstaller::childEnvironment();
  std::vector<std::string> pipVariables;
  for (const auto& variable : environment) {
    if (variable.starts_with("PIP_")) pipVariables.push_back(variable);
  }
  EXPECT_EQ(pipVariables, std::vector<std::string>{"PIP_CONFIG_FILE=/dev/null"});
  EXPECT_NE(std::find(environment.begin(), environment.end(), "MIVORA_KEPT=yes"),
            environment.end());
}

// --- one install at a time ---

TEST_F(PythonInstallerTest, twoInstallsAtOnceRunOneAfterTheOtherAndLeaveOneMarker) {
  auto subject = fakeInstaller("sleep 0.2");
  std::jthread second([&] { subject.install(); });
  subject.install();
  second.join();
  const auto children = lines(readFile(log()));
  ASSERT_EQ(children.size(), 12u);  // venv, import check, pip: twice, each begin and end
  for (std::size_t index = 0; index < children.size(); index += 2) {
    EXPECT_EQ(children[index].substr(6), children[index + 1].substr(4)) << "interleaved";
  }
  EXPECT_TRUE(subject.isInstalled());
  EXPECT_EQ(readFile(scratch / "pyenv/.viza-requirements-installed"),
            sha256HexOfFile(requirements));
}

TEST_F(PythonInstallerTest, aCancelledInstallStopsItsChildAndWritesNoMarker) {
  auto subject = fakeInstaller("", "sleep 30");
  std::atomic<bool> installingDependencies = false;
  const PythonEnvironmentProgressHandler recordAndSignal = [&](Phase phase) {
    record(phase);
    if (phase == Phase::installingDependencies) installingDependencies = true;
  };
  std::stop_source stop;
  // Cancels while pip's stand-in runs, however long a loaded machine takes to get there.
  std::jthread canceller([&] {
    while (!installingDependencies) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(subject.install(recordAndSignal, stop.get_token()), InstallCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_FALSE(fs::exists(scratch / "pyenv/.viza-requirements-installed"));
  EXPECT_EQ(phases.back(), Phase::installingDependencies);
}

// --- a runtime archive ---

class PythonInstallerArchiveTest : public PythonInstallerTest {
 protected:
  // A gzip-compressed tar made by tar from the files under `tree` (relative path → contents).
  std::string makeArchive(const std::vector<std::pair<std::string, std::string>>& tree) {
    const fs::path root = scratch.folder("archive-tree-" + std::to_string(archives++));
    for (const auto& [path, contents] : tree) {
      scratch.write(root.filename() / path, contents);
      fs::permissions(root / path, fs::perms::owner_all);
    }
    const fs::path archive = root.string() + ".tar.gz";
    const std::string command = "/usr/bin/tar -czf '" + archive.string() + "' -C '" +
                                root.string() + "' python";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return readFile(archive);
  }
  PythonRuntime servedRuntime(const std::string& archive, const std::string& digest) {
    server.serve("/cpython.tar.gz", archive);
    return {.version = "cpython-3.11-test", .url = server.url("/cpython.tar.gz"), .sha256 = digest};
  }
  std::string digestOf(const std::string& bytes) {
    return sha256HexOfFile(scratch.write("digest-" + std::to_string(archives++), bytes));
  }
  bool stagingLeft() const {
    for (const auto& entry : fs::directory_iterator(scratch / "python-runtime")) {
      if (entry.path().filename().string().starts_with(".staging-")) return true;
    }
    return false;
  }

  localaitest::LoopbackServer server;
  int archives = 0;
  fs::path version = scratch / "python-runtime/cpython-3.11-test";
};

TEST_F(PythonInstallerArchiveTest, fetchesTheRuntimeOnceAndMakesTheEnvironmentFromIt) {
  // Its interpreter hands over to the distribution's, making environments that run the
  // distribution's pip (see quickEnvironmentInterpreterScript).
  const auto archive =
      makeArchive({{"python/bin/python3", localaitest::quickEnvironmentInterpreterScript()}});
  auto subject = installer(servedRuntime(archive, digestOf(archive)));
  subject.install(record);
  EXPECT_EQ(phases, (std::vector{Phase::downloadingRuntime, Phase::creatingVirtualEnvironment,
                                 Phase::installingDependencies, Phase::ready}));
  EXPECT_TRUE(subject.isInstalled());
  phases.clear();
  subject.install(record);
  EXPECT_EQ(phases, (std::vector{Phase::creatingVirtualEnvironment, Phase::installingDependencies,
                                 Phase::ready}));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(stagingLeft());
}

struct ArchiveFaultRow {
  const char* name;
  bool validArchive;
  bool wrongDigest;
  Kind kind;
  std::string payloadPart;
};

class PythonInstallerArchiveFault : public PythonInstallerArchiveTest,
                                    public testing::WithParamInterface<ArchiveFaultRow> {};

TEST_P(PythonInstallerArchiveFault, keepsTheOldVersionAndLeavesNoStaging) {
  const auto& row = GetParam();
  scratch.write("python-runtime/cpython-3.11-test/old", "kept");
  const std::string archive = row.validArchive
                                  ? makeArchive({{"python/README", "no interpreter here"}})
                                  : std::string("this is no gzip archive");
  const auto digest = row.wrongDigest ? std::string(64, '0') : digestOf(archive);
  const auto error = failure(installer(servedRuntime(archive, digest)));
  EXPECT_EQ(error.kind(), row.kind);
  EXPECT_NE(error.payload().find(row.payloadPart), std::string::npos) << error.payload();
  EXPECT_FALSE(stagingLeft());
  EXPECT_FALSE(fs::exists(scratch / "pyenv"));
  if (row.kind != Kind::runtimeDownloadFailed || !row.validArchive) {
    EXPECT_EQ(readFile(version / "old"), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    VizaPythonEnvironmentInstaller, PythonInstallerArchiveFault,
    testing::Values(
        ArchiveFaultRow{"WrongDigest", true, true, Kind::runtimeChecksumMismatch, ""},
        ArchiveFaultRow{"TarFails", false, false, Kind::runtimeDownloadFailed, "tar"},
        ArchiveFaultRow{"NoInterpreter", true, false, Kind::runtimeDownloadFailed,
                        "python3 missing from the runtime archive"}),
    rowName);

TEST_F(PythonInstallerArchiveTest, aMissingArchiveFailsTheDownload) {
  const auto error = failure(installer(
      {.version = "cpython-3.11-test", .url = server.url("/absent.tar.gz"), .sha256 = ""}));
  EXPECT_EQ(error.kind(), Kind::runtimeDownloadFailed);
  EXPECT_NE(error.payload().find("404"), std::string::npos) << error.payload();
}

}  // namespace
}  // namespace mivora
