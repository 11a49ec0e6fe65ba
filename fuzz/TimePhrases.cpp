// The time expression of a query ("yesterday at 3pm", "last month"), in a zone with summer time.
#include "FuzzSupport.h"
#include "core/understanding/temporal/TemporalResolver.h"
#include "platform/IcuCalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mivora;
  static const TemporalResolver resolver(TemporalLexicon::shared(), IcuCalendar::make("Europe/Berlin"));
  (void)resolver.resolve(fuzz::textOf(data, size), fuzz::fixedNow());
  return 0;
}
