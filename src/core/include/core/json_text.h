// JSON written by hand, where its readers care about more than its values:
// the order of members (the command line's output) or the layout of a file
// that earlier versions wrote. QJsonDocument decides both itself.
#pragma once

#include <QString>

namespace core {

// `text` as a JSON string in quotes: quotation marks, backslashes and
// control characters escaped (the short forms where JSON has them, else
// \u00XX), every other character as it is.
QString json_string(const QString& text);

} // namespace core
