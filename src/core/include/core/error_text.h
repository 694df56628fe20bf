// The text of a failure as the user is shown it.
#pragma once

#include <QString>
#include <exception>

namespace core {

// The message of a UserError, or what any other exception says. A UserError
// keeps its message in what() as UTF-8, so one reading serves both.
inline QString error_text(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace core
