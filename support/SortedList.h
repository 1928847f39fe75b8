// The order of the dialog's sorted filter lists and of the batch command's
// name lists: alphabetical as a German reader expects it.
#pragma once

#include <string>
#include <vector>

namespace zuv::support {

// Returns the entries (UTF-8) in list order: German collation (ICU's, set
// up as Qt's QCollator sets it up), letter case ignored, umlauts and other accented letters beside
// their base letters ("Bäume" before "Beschriftung"), digits before letters,
// punctuation before both. Entries that compare equal keep their order. The
// order does not depend on the process locale. Without ICU's collation
// data the entries keep the order of their bytes. Never throws but
// std::bad_alloc.
std::vector<std::string> SortedList(std::vector<std::string> entries);

}  // namespace zuv::support
