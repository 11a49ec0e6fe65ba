#include "platform/linux/documents/PopplerGlobals.h"

#include <poppler/GlobalParams.h>
#include <poppler/cpp/poppler-global.h>

namespace mivora {

void preparePoppler() {
  // Kept for the life of the process: poppler's C++ interface counts on the same settings.
  static const GlobalParamsIniter settings([](ErrorCategory, Goffset, const char*) {});
  static const bool utf8 = [] {
    globalParams->setTextEncoding("UTF-8");
    return true;
  }();
  static const bool silenced = [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    return true;
  }();
  (void)settings;
  (void)utf8;
  (void)silenced;
}

}  // namespace mivora
