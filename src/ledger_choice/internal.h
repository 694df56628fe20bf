// Module-private helpers of ledger_choice. The module's sources and its tests
// include this header; nothing outside the module should.
#pragma once

#include "ledger_choice/ledger_choice.h"

namespace ledger_choice {

// Full Unicode case folding, as rules and tokens compare text.
QString _fold(const QString& text);
// The side token a row's vote carries beside its words.
QString _side_token(bool debit);

} // namespace ledger_choice
