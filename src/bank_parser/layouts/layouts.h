// Bank layout parsers, one source file each in this folder. Every parser takes
// the repaired statement text and the source label, and returns the rows it
// read (empty when the text does not fit its layout); it never throws on text
// it cannot read. A parser takes effect when its row in layout_rules.cpp
// points at it.
#pragma once

#include "bank_parser/internal.h"

namespace bank_parser {

// (no bank layout parsers yet)

} // namespace bank_parser
