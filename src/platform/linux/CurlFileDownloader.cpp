#include "platform/linux/CurlFileDownloader.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace mivora {
namespace {

using Kind = DownloadError::Kind;

void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct EasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// What the callbacks of one transfer share.
struct Transfer {
  std::FILE* file = nullptr;
  bool writeFailed = false;
  const FileDownloader::Progress* progress = nullptr;
  std::int64_t progressStep = 0;
  std::int64_t lastReported = 0;
  std::stop_token stop;
  bool stopped = false;
};

std::size_t writeBody(char* bytes, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  const std::size_t total = size * count;
  if (std::fwrite(bytes, 1, total, transfer.file) != total) {
    transfer.writeFailed = true;
    return 0;  // ends the transfer
  }
  return total;
}

int observeTransfer(void* context, curl_off_t /*total*/, curl_off_t received, curl_off_t,
                    curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(context);
  if (transfer.stop.stop_requested()) {
    transfer.stopped = true;
    return 1;  // aborts the transfer
  }
  if (*transfer.progress && received - transfer.lastReported >= transfer.progressStep) {
    transfer.lastReported = received;
    (*transfer.progress)(received);
  }
  return 0;
}

void configure(CURL* handle, const std::string& address, Transfer& transfer,
               const FileDownloader::Limits& limits, char* errorText) {
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http,file");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idleTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, observeTransfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
}

std::string describe(CURLcode code, const char* errorText) {
  return errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
}

}  // namespace

CurlFileDownloader::CurlFileDownloader(Limits limits) : limits_(limits) { initializeCurlOnce(); }

void CurlFileDownloader::download(const std::string& address,
                                  const std::filesystem::path& destination,
                                  const Progress& progress, std::stop_token stop) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(destination.c_str(), "wbe"));
  if (!file) throw DownloadError(Kind::file, destination.string() + ": " + std::strerror(errno));
  const std::unique_ptr<CURL, EasyCleanup> handle(curl_easy_init());
  if (!handle) throw DownloadError(Kind::transfer, "the transfer could not be set up");

  Transfer transfer{.file = file.get(),
                    .progress = &progress,
                    .progressStep = limits_.progressStepBytes,
                    .stop = std::move(stop)};
  char errorText[CURL_ERROR_SIZE] = {};
  configure(handle.get(), address, transfer, limits_, errorText);
  const CURLcode code = curl_easy_perform(handle.get());
  if (transfer.stopped) throw DownloadError(Kind::cancelled, "the download was cancelled");
  if (transfer.writeFailed || std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) {
    throw DownloadError(Kind::file, destination.string() + ": " + std::strerror(errno));
  }
  if (code != CURLE_OK) throw DownloadError(Kind::transfer, describe(code, errorText));

  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  const bool hasStatus = !address.starts_with("file:");
  if (hasStatus && (status < 200 || status > 299)) {
    throw DownloadError(Kind::status, "the server answered " + std::to_string(status), status);
  }
}

}  // namespace mivora
