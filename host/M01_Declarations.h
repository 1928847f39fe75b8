// Library-wide values of the add-in, one set per loaded library.
#pragma once

#include <memory>
#include <string>

#include "host/AcadHost.h"

namespace zuv {

// The drawing captured by the most recent AppCommand call; emptied at the
// end of every call that leaves no dialog held. Everything that reads the
// drawing reads it through this reference.
extern std::shared_ptr<host::AcadDocument> CurrentDocument;

// Set when the output file choice ended with a path written into the file
// box (a new file, or an existing one the user agreed to overwrite).
// False when the library is loaded; only the file choice changes it.
extern bool OverwriteConfirmed;
// The path that OverwriteConfirmed covers: the one the file choice wrote.
extern std::string OverwriteConfirmedFile;

}  // namespace zuv
