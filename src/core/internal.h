// Private helpers of the core library; its sources and the tests include
// this header.
#pragma once

#include "core/field_readers.h"

#include <QString>

namespace core {

// ---- CSV export ----------------------------------------------------------------
QString _csv_field(const QString& text);

} // namespace core
