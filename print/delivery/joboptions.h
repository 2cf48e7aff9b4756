#pragma once

#include "cupsclient.h"

class QPrinter;

namespace zelvur {

// The options of a job for `printer`'s queue, as the toolkit's own CUPS engine
// would send them: paper, copies, sides, orientation and what was chosen under
// "Egenskaper" in the printer dialog.
cups::Options jobOptions(QPrinter &printer);

} // namespace zelvur
