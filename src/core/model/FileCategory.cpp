#include "core/model/FileCategory.h"

namespace mivora {
namespace {

constexpr std::string_view kPdf[] = {"pdf"};
constexpr std::string_view kImage[] = {"png", "jpg", "jpeg", "heic", "webp", "gif", "tiff", "svg"};
constexpr std::string_view kScreenshot[] = {"png", "jpg", "jpeg", "heic"};
constexpr std::string_view kVideo[] = {"mp4", "mov", "mkv", "avi", "webm", "m4v"};
// The office formats come in their Microsoft and OpenDocument forms alike.
constexpr std::string_view kDocument[] = {"txt",  "md",   "markdown", "rtf", "doc",  "docx",
                                          "pages", "pdf", "csv",      "xlsx", "numbers", "pptx",
                                          "key",  "odt",  "ods",      "odp", "xls",  "ppt"};
constexpr std::string_view kCode[] = {"swift", "ts",  "js", "tsx",  "jsx",  "py",   "rs",  "go",
                                      "c",     "cpp", "h",  "hpp",  "java", "kt",   "rb",  "html",
                                      "css",   "json", "yaml", "yml", "sh",   "sql"};
constexpr std::string_view kProject[] = {
    "xcodeproj",      "xcworkspace",        "package.swift",       "cargo.toml",  "package.json",
    "pubspec.yaml",   "pom.xml",            "build.gradle",        "pyproject.toml",
    "requirements.txt", "setup.py",         "pipfile",             "docker-compose.yml",
    "docker-compose.yaml", "dockerfile",    "makefile",            "cmakelists.txt"};
constexpr std::string_view kArchive[] = {"zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "dmg", "pkg"};
constexpr std::string_view kCsv[] = {"csv", "tsv", "xlsx", "xls", "numbers", "ods"};

}  // namespace

std::span<const std::string_view> extensions(FileCategory category) {
  switch (category) {
    case FileCategory::pdf: return kPdf;
    case FileCategory::image: return kImage;
    case FileCategory::screenshot: return kScreenshot;
    case FileCategory::video: return kVideo;
    case FileCategory::document: return kDocument;
    case FileCategory::code: return kCode;
    case FileCategory::folder: return {};
    case FileCategory::project: return kProject;
    case FileCategory::archive: return kArchive;
    case FileCategory::csv: return kCsv;
  }
  return {};
}

}  // namespace mivora
