#include "host/M01_Declarations.h"

namespace zuv {
std::shared_ptr<host::AcadDocument> CurrentDocument;
bool OverwriteConfirmed = false;
}  // namespace zuv
