#pragma once

#include "core/model/SensitiveDataType.h"

namespace mivora::DataBoundary {

// Whether data of this kind may leave the machine. No kind of sensitive data may.
bool allowRemoteDispatch(SensitiveDataType type);

}  // namespace mivora::DataBoundary
