// The operations the add-in asks of the drawing host. Any host (our drawing
// model, or a real CAD program's automation model) implements these classes.
// Texts are UTF-8. Nothing here knows of DXF or of a toolkit.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zuv::host {

// The host platform's customary failure numbers.
namespace err {
inline constexpr int InvalidProcedureCall = 5;
inline constexpr int TypeMismatch = 13;
inline constexpr int ObjectVariableNotSet = 91;
inline constexpr int ObjectRequired = 424;
inline constexpr int MemberNotSupported = 438;
// An unload asked for while the window is busy in its own event handling (a
// message box or the file chooser of the add-in open, the load step running).
inline constexpr int CannotUnloadInThisContext = 365;
inline constexpr int OutOfMemory = 7;
}  // namespace err

// The host's class names of the entity types the add-in selects, and of the
// type a drawing gives every entity it does not know (it never equals one of
// the others).
namespace classes {
inline constexpr std::string_view BlockReference = "AcDbBlockReference";
inline constexpr std::string_view MInsertBlock = "AcDbMInsertBlock";
inline constexpr std::string_view Circle = "AcDbCircle";
inline constexpr std::string_view Point = "AcDbPoint";
inline constexpr std::string_view Text = "AcDbText";
inline constexpr std::string_view Unknown = "AcDbZombieEntity";
}  // namespace classes

// A failure with the host platform's number and a message.
class HostError : public std::runtime_error {
 public:
  HostError(int number, const std::string& message)
      : std::runtime_error(message), number_(number) {}
  int Number() const noexcept { return number_; }

 private:
  int number_;
};

// The platform's number of a failure: a host failure its own, running out
// of memory err::OutOfMemory, anything else err::InvalidProcedureCall.
int FailureNumber(std::exception_ptr failure) noexcept;

struct Point {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The value of a member looked up by name: a text ("name"), an integer code
// ("Alignment") or a point. Text views stay valid while the document lives.
using MemberValue = std::variant<std::string_view, std::int32_t, Point>;

class AcadEntity {
 public:
  virtual ~AcadEntity() = default;
  // The entity's class name, such as "AcDbCircle".
  virtual std::string_view ObjectName() const = 0;
  // The name of the entity's layer.
  virtual std::string_view Layer() const = 0;
  // A number naming the entity's layer within its document, or kNoLayerId
  // when the host has none. Entities with the same number have the same
  // layer name; the numbers are small (below the count of names the
  // document holds), so a caller may index a table by them.
  static constexpr std::uint32_t kNoLayerId = 0xFFFFFFFFu;
  virtual std::uint32_t LayerId() const { return kNoLayerId; }
  // Late-bound member lookup: "name", "InsertionPoint", "Center",
  // "Coordinates", "Alignment", "TextAlignmentPoint". Throws HostError
  // (err::MemberNotSupported) for a member the entity does not have.
  virtual MemberValue GetMember(std::string_view memberName) const = 0;

  // Typed helpers over GetMember; they throw HostError(err::TypeMismatch)
  // when the member has another type.
  Point GetPoint(std::string_view memberName) const;
  std::int32_t GetInteger(std::string_view memberName) const;
  std::string_view GetText(std::string_view memberName) const;
};

// A named table entry: a layer or a block definition.
class AcadNamedObject {
 public:
  virtual ~AcadNamedObject() = default;
  virtual std::string_view Name() const = 0;
};

// Enumeration in the host's order. Next() returns nullptr after the last
// item; the returned object is valid until the next call of Next().
template <class T>
class AcadEnumerator {
 public:
  virtual ~AcadEnumerator() = default;
  virtual const T* Next() = 0;
};

using EntityEnumerator = AcadEnumerator<AcadEntity>;
using NamedEnumerator = AcadEnumerator<AcadNamedObject>;

class AcadDocument {
 public:
  virtual ~AcadDocument() = default;
  virtual std::unique_ptr<EntityEnumerator> ModelSpace() const = 0;
  virtual std::unique_ptr<NamedEnumerator> Layers() const = 0;
  virtual std::unique_ptr<NamedEnumerator> Blocks() const = 0;
};

class AcadApplication {
 public:
  virtual ~AcadApplication() = default;
  // The drawing the user works in, or an empty reference.
  virtual std::shared_ptr<AcadDocument> ActiveDocument() = 0;
};

}  // namespace zuv::host
