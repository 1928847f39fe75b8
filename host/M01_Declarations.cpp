/*
 * Defines the shared values, starting without a drawing or confirmed overwrite.
 */
#include "host/M01_Declarations.h"

namespace zuv {
std::shared_ptr<host::AcadDocument> CurrentDocument;
bool OverwriteConfirmed = false;
std::string OverwriteConfirmedFile;
}  // namespace zuv
