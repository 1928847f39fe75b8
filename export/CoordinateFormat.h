// The coordinate line of an exported entity: which point the entity carries
// and how its X, Y and Z become a fixed-width line of 62 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/AcadHost.h"

namespace zuv::exporting {

inline constexpr std::string_view kBlockReferenceClass = host::classes::BlockReference;
inline constexpr std::string_view kCircleClass = host::classes::Circle;
inline constexpr std::string_view kPointClass = host::classes::Point;
inline constexpr std::string_view kTextClass = host::classes::Text;

inline constexpr std::size_t kFieldWidth = 20;
inline constexpr std::size_t kLineWidth = 3 * kFieldWidth + 2;  // 62
inline constexpr std::size_t kLineBytes = kLineWidth + 2;       // with CR LF
// FormatLine may use this many bytes after the line as scratch space.
inline constexpr std::size_t kLineSlack = 16;

// The entity's point, chosen by the run's class name (the entity's class is
// not read again): a block reference's or text's "InsertionPoint", a
// circle's "Center", a point's "Coordinates"; a text with an "Alignment"
// other than 0, 3 or 5 gives its "TextAlignmentPoint". Host failures pass on
// as host::HostError; an unknown class name is err::InvalidProcedureCall.
host::Point EntityPoint(const host::AcadEntity& entity, std::string_view chosenClassName);

// Whether a text of that "Alignment" code gives its "InsertionPoint" (else
// its "TextAlignmentPoint").
bool TextUsesInsertionPoint(std::int32_t alignment) noexcept;

// The number text of C's "%.15G" in the "C" locale: 15 significant digits,
// trailing zeros dropped, "E" with a sign and at least two exponent digits
// below 1E-4 and from 1E15 on. Negative zero gives "0". When the text would
// be longer than 20 characters, it is formed again with one significant
// digit fewer until it fits. Writes at most 20 characters to out (no
// terminator) and returns their number.
std::size_t NumberText(double value, char* out) noexcept;

// The number text right-aligned in exactly 20 characters, blank-filled.
void FormatField(double value, char* out) noexcept;

// X field, blank, Y field, blank, Z field, then CR LF: kLineBytes
// characters. out must hold kLineBytes + kLineSlack bytes; the bytes after
// the line are left undefined.
void FormatLine(const host::Point& point, char* out) noexcept;

// The line as a text: 62 characters, no line end.
std::string CoordinateLine(const host::Point& point);

}  // namespace zuv::exporting
