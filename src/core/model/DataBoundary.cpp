#include "core/model/DataBoundary.h"

namespace mivora::DataBoundary {

bool allowRemoteDispatch(SensitiveDataType /*type*/) { return false; }

}  // namespace mivora::DataBoundary
