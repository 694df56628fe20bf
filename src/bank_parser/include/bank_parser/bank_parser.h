// Statement parsing core: the operations that turn statement text into
// checked rows. The row record itself lives in the core library.
#pragma once

#include "core/transaction.h"

#include <QString>

namespace bank_parser {

// The row record and the field readers are the core's; the parsers were born
// with them in this namespace, and callers still name them through it.
using namespace core;

// Turns the plain text of one statement into rows. Never throws on
// unrecognised text. When `layout` is given it receives the name of the
// parser whose rows were returned (empty when none produced rows).
Transactions parse_statement_text(const QString& text, const QString& source = QString(),
                                  QString* layout = nullptr);

} // namespace bank_parser
