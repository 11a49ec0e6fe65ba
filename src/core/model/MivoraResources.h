#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace mivora {

// The system's data files (lexicons, model manifest, runtime requirements) ship in a folder
// "Mivora_Mivora.bundle" next to the program rather than inside it. `MivoraResources` finds
// that folder once and hands it to every reader; each reader decides itself what a missing
// or unreadable file means.
class MivoraResources {
 public:
  static constexpr std::string_view kBundleName = "Mivora_Mivora.bundle";

  // An opened resource bundle. Any thread.
  class Bundle {
   public:
    explicit Bundle(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    // The location of the file "<subfolder>/<name>.<extension>" in the bundle, or nothing
    // when no such file exists. An empty extension takes `name` as the whole file name; an
    // empty subfolder means the bundle's top level.
    std::optional<std::filesystem::path> url(std::string_view name, std::string_view extension,
                                             std::string_view subfolder = {}) const;

    friend bool operator==(const Bundle&, const Bundle&) = default;

   private:
    std::filesystem::path folder_;
  };

  // The program's bundle, searched for beside the running executable at the first use and
  // kept for the life of the program; concurrent first uses wait for a single search. With no
  // bundle anywhere, the first use is fatal: "unable to find bundle named Mivora_Mivora".
  static Bundle bundle();

  // Where the bundle may lie for an executable in `executableFolder`, in the order they are
  // tried: the installed layout (<prefix>/bin beside <prefix>/share/mivora), then the build
  // tree, which copies the bundle beside every executable.
  static std::vector<std::filesystem::path> candidateFolders(
      const std::filesystem::path& executableFolder);

  // The bundle in the first of the folders that holds one, or nothing.
  static std::optional<Bundle> find(std::span<const std::filesystem::path> folders);

  // As `find`, but a bundle found nowhere is fatal.
  static Bundle locate(std::span<const std::filesystem::path> folders);

  // Tests only: makes `bundle()` answer with the given bundle; nothing makes the next use
  // search beside the executable again.
  static void setBundle(std::optional<Bundle> bundle);
};

}  // namespace mivora
