// The order of the dialog's sorted filter lists: ascending by the upper-cased
// text (case-insensitive), entries that compare equal keep their order.
#pragma once

#include <string>
#include <vector>

namespace zuv::support {

// Returns the entries in list order. Upper-casing is zuv::text::UpperCase;
// the upper-cased texts are compared by their UTF-8 bytes, which is the
// order of their code points.
std::vector<std::string> SortedList(std::vector<std::string> entries);

}  // namespace zuv::support
