// The component layer on its own: identifiers, variant conversions, the
// registry file, and the client against a real component library.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QSettings>

#include <fstream>

#include "platform/component/Client.h"
#include "platform/component/Registry.h"
#include "tests/component/CounterIds.h"
#include "tests/component/TempConfigHome.h"

namespace zuv::component {
namespace {

using test::TempConfigHome;

// Tests the component layer from the bottom up: identifier text and variant conversion are plain
// value checks, the registry tests write and read an ini file, and the client tests load real
// shared libraries through registered entries. Each registry or client test creates a
// TempConfigHome first, because RegistryFile() resolves inside the directory that this puts in
// XDG_CONFIG_HOME. MakeRegistration builds entries whose identifiers follow from a small number,
// so a test can rebuild the same entry later to look it up or remove it.
TEST(Guid, FormatsAndParsesTheRegistryForm) {
  constexpr Guid g = MakeGuid("0a1B2c3D-4e5F-6071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(ToString(g), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(ToKeyString(g), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  EXPECT_EQ(ParseGuid(ToString(g)), g);
  EXPECT_EQ(ParseGuid(ToKeyString(g)), g);
  EXPECT_EQ(g.Data1, 0x0A1B2C3Du);
  EXPECT_EQ(g.Data4[7], 0xF9);
  // Each text breaks one rule: nothing at all, braces around nothing, one digit short, no closing
  // brace, a G among the hex digits, an underscore as separator, and parentheses in place of
  // braces.
  for (const char* bad : {"", "{}", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
                          "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG", "0A1B2C3D_4E5F-6071-8293-A4B5C6D7E8F9",
                          "(0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9)"})
    EXPECT_FALSE(ParseGuid(bad)) << bad;
}

TEST(Variant, ConvertsArgumentsToDeclaredTypes) {
  Variant target(std::int32_t{-7});
  // The value counts only where the result is Ok; the loop ignores it in the failing rows. 32767
  // is the largest 16-bit number, so 32768 overflows, while -32768.4 rounds to -32768 and still
  // fits. True becomes -1, not 1, and text is refused even when it looks like a number.
  struct Case {
    Variant in;
    HResult result;
    std::int16_t value;
  } cases[] = {
      {Variant(), hr::Ok, 0},
      {Variant(std::int16_t{-3}), hr::Ok, -3},
      {Variant(std::int32_t{32767}), hr::Ok, 32767},
      {Variant(std::int32_t{32768}), hr::Overflow, 0},
      {Variant(2.5), hr::Ok, 2},  // half to even
      {Variant(3.5), hr::Ok, 4},
      {Variant(-32768.4), hr::Ok, -32768},
      {Variant(1e9), hr::Overflow, 0},
      {Variant(true), hr::Ok, -1},
      {Variant("1"), hr::TypeMismatch, 0},
      {Variant::ByRef(target), hr::Ok, -7},
  };
  for (const Case& c : cases) {
    std::int16_t out = 0;
    EXPECT_EQ(ToInt16(c.in, out), c.result) << static_cast<int>(c.in.Type());
    if (c.result == hr::Ok) {
      EXPECT_EQ(out, c.value);
    }
  }
  // References are followed one level deep: byRef by itself would give -7 as in the table, but a
  // reference to byRef is refused.
  Variant byRef = Variant::ByRef(target);
  std::int16_t out;
  EXPECT_EQ(ToInt16(Variant::ByRef(byRef), out), hr::TypeMismatch) << "reference to a reference";

  // Starts as "x" so that the empty result below shows that ToText writes its output for an empty
  // variant instead of leaving it alone.
  std::string text = "x";
  EXPECT_EQ(ToText(Variant(), text), hr::Ok);
  EXPECT_EQ(text, "");
  EXPECT_EQ(ToText(Variant(std::int16_t{1}), text), hr::TypeMismatch);

  constexpr Guid a = MakeGuid("00000000-0000-0000-0000-00000000000A");
  constexpr Guid b = MakeGuid("00000000-0000-0000-0000-00000000000B");
  auto number = std::make_shared<int>(5);
  std::shared_ptr<void> object;
  EXPECT_EQ(ToObject(Variant::FromObject(a, number), a, object), hr::Ok);
  EXPECT_EQ(object, number);
  // The variant carries the identifier a, so asking for b fails although the pointer itself is
  // valid.
  EXPECT_EQ(ToObject(Variant::FromObject(a, number), b, object), hr::TypeMismatch);
  EXPECT_EQ(ToObject(Variant(std::int32_t{0}), a, object), hr::TypeMismatch);
  // An empty variant counts as "no object" and succeeds with a null pointer, whereas the number 0
  // above is a type mismatch.
  EXPECT_EQ(ToObject(Variant(), a, object), hr::Ok);
  EXPECT_EQ(object, nullptr);
}

// Derives three identifiers from n that differ only in their first field: n for the class, 0x100 +
// n for the type library and 0x200 + n for the interface. For n = 2 these are 0x2, 0x102 and
// 0x202. The ranges stay apart while n is below 0x100; the largest n used here is 60.
ServerRegistration MakeRegistration(int n, std::string progId, std::string path) {
  ServerRegistration reg;
  reg.libraryPath = std::move(path);
  reg.typeLib = Guid{static_cast<std::uint32_t>(0x100 + n), 0, 0, {}};
  reg.typeLibName = "Lib" + std::to_string(n);
  reg.typeLibVersion = "1.0";
  reg.classes.push_back({Guid{static_cast<std::uint32_t>(n), 0, 0, {}}, "Class", std::move(progId), "Apartment"});
  reg.interfaces.push_back({Guid{static_cast<std::uint32_t>(0x200 + n), 0, 0, {}}, "_Class"});
  return reg;
}

TEST(Registry, RoundTripRemovesOnlyItsOwnEntries) {
  TempConfigHome home;
  const auto file = RegistryFile();
  EXPECT_EQ(file, home.Dir() / "zuv-components.ini");

  const auto one = MakeRegistration(1, "T.One", "/opt/one.so");
  const auto two = MakeRegistration(2, "T.Two", "/opt/two.so");
  const auto three = MakeRegistration(3, "T.One", "/opt/three.so");  // takes T.One over
  ASSERT_EQ(WriteRegistration(one), hr::Ok);
  ASSERT_EQ(WriteRegistration(two), hr::Ok);

  EXPECT_EQ(FindProgId("T.One"), one.classes[0].clsid);
  const auto entry = FindClass(two.classes[0].clsid);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->libraryPath, "/opt/two.so");
  EXPECT_EQ(entry->progId, "T.Two");
  EXPECT_EQ(entry->threadingModel, "Apartment");
  EXPECT_EQ(entry->typeLib, two.typeLib);
  EXPECT_EQ(entry->version, "1.0");

  ASSERT_EQ(WriteRegistration(three), hr::Ok);
  // T.One points to class 3 by now. Removing the first registration must drop class 1 but leave
  // that name in place; deleting it by name alone would cut off class 3.
  ASSERT_EQ(RemoveRegistration(one), hr::Ok);
  EXPECT_FALSE(FindClass(one.classes[0].clsid));
  EXPECT_EQ(FindProgId("T.One"), three.classes[0].clsid) << "the identifier now belongs to another class";
  EXPECT_TRUE(FindClass(two.classes[0].clsid));

  ASSERT_EQ(RemoveRegistration(two), hr::Ok);
  ASSERT_EQ(RemoveRegistration(three), hr::Ok);
  std::ifstream in(file);
  const std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An ini entry needs an equals sign, so finding none means that no entry is left, while empty
  // section headers would still pass. A file that no longer exists reads as empty text and passes
  // too.
  EXPECT_EQ(rest.find('='), std::string::npos) << "entries left behind:\n" << rest;
}

// A registry written by earlier versions (QSettings) reads the same, and a
// registration added to it keeps what was there.
TEST(Registry, ReadsAndExtendsARegistryThatQSettingsWrote) {
  TempConfigHome home;
  // The comma, the blank and the quotation marks in the path force QSettings to quote and escape
  // the value, so the registry has to undo that escaping to get the same path back.
  const auto old = MakeRegistration(1, "T.Old", "/opt/old, \"quoted\".so");
  {
    QSettings s(QString::fromStdString(RegistryFile().string()), QSettings::IniFormat);
    const QString k = "CLSID/" + QString::fromStdString(ToKeyString(old.classes[0].clsid));
    s.setValue(k + "/Name", "Class");
    s.setValue(k + "/ProgID", "T.Old");
    s.setValue(k + "/InprocServer32", QString::fromStdString(old.libraryPath));
    s.setValue(k + "/ThreadingModel", "Apartment");
    s.setValue(k + "/TypeLib", QString::fromStdString(ToString(old.typeLib)));
    s.setValue(k + "/Version", "1.0");
    s.setValue("ProgID/T.Old/CLSID", QString::fromStdString(ToString(old.classes[0].clsid)));
    // sync() writes the file now, so that status() covers the write; left to the destructor, a
    // failure would come after the check.
    s.sync();
    ASSERT_EQ(s.status(), QSettings::NoError);
  }
  ASSERT_EQ(WriteRegistration(MakeRegistration(2, "T.New", "/opt/new.so")), hr::Ok);
  EXPECT_EQ(FindProgId("T.Old"), old.classes[0].clsid);
  const auto entry = FindClass(old.classes[0].clsid);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->libraryPath, old.libraryPath);
  EXPECT_EQ(entry->typeLib, old.typeLib);
  EXPECT_EQ(entry->version, "1.0");
  EXPECT_TRUE(FindProgId("T.New"));

  // And QSettings reads what the registry writes.
  QSettings s(QString::fromStdString(RegistryFile().string()), QSettings::IniFormat);
  EXPECT_EQ(s.value("ProgID/T.New/CLSID").toString().toStdString(),
            ToString(MakeRegistration(2, "T.New", "/opt/new.so").classes[0].clsid));
  // The old path has now been through a rewrite by the registry, so this also shows that its
  // escaping is still in a form that QSettings understands.
  EXPECT_EQ(s.value("CLSID/" + QString::fromStdString(ToKeyString(old.classes[0].clsid)) + "/InprocServer32")
                .toString()
                .toStdString(),
            old.libraryPath);
}

TEST(Registry, RejectsBadInputAndReportsWriteFailures) {
  TempConfigHome home;
  EXPECT_EQ(WriteRegistration(MakeRegistration(1, "T.One", "relative/one.so")), hr::InvalidArg);
  // The last identifier has 40 characters and breaks no other rule, so it tests the length limit
  // alone. The slashes matter because the identifier becomes part of a key path such as
  // ProgID/T.Old/CLSID.
  for (const char* progId : {"", "1Bad", "Has Space", "Slash/Name", "Back\\Slash",
                             "A234567890123456789012345678901234567890"}) {
    EXPECT_FALSE(IsValidProgId(progId)) << progId;
    EXPECT_EQ(WriteRegistration(MakeRegistration(1, progId, "/opt/one.so")), hr::InvalidArg) << progId;
  }
  EXPECT_TRUE(IsValidProgId("ZUV_Vennrik17.Application"));

  // A regular file in the place of a directory makes the path impossible to create, even for a
  // user whose permissions would allow writing anywhere.
  std::ofstream(home.Dir() / "plain-file") << "x";
  EXPECT_EQ(WriteRegistration(MakeRegistration(1, "T.One", "/opt/one.so"), home.Dir() / "plain-file" / "reg.ini"),
            hr::RegistryWrite);
}

TEST(Registry, TwoProcessesRegisteringAtOnceLoseNothing) {
  TempConfigHome home;
  constexpr int kEach = 30;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        // The first child registers 1 to 30 and the second 31 to 60, so the two never write the
        // same entry and both sets must survive.
        const int n = 1 + p * kEach + i;
        failures += WriteRegistration(MakeRegistration(n, "T.P" + std::to_string(n), "/opt/p.so")) != hr::Ok;
      }
      // Leaves the child at once. Returning from the test body would run the destructor of home,
      // which deletes the directory the other processes still use, and the child would go on with
      // the remaining tests. The count is at most 30 and so fits into an exit status.
      _exit(failures);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed registrations";
  }
  // If one process wrote back a file it had read before the other added its entry, that entry
  // would be missing here.
  for (int n = 1; n <= 2 * kEach; ++n) {
    const auto reg = MakeRegistration(n, "T.P" + std::to_string(n), "/opt/p.so");
    EXPECT_EQ(FindProgId(reg.classes[0].progId), reg.classes[0].clsid) << n;
    EXPECT_TRUE(FindClass(reg.classes[0].clsid)) << n;
  }
}

// Asks the dynamic loader itself: RTLD_NOLOAD loads nothing and yields a handle only if the
// library is already in the process. That handle counts as a further reference, so it is closed
// again; otherwise the check would keep the library loaded.
bool LoadedByLoader(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(Client, RegistersCreatesCallsAndUnloadsALibrary) {
  TempConfigHome home;
  EXPECT_TRUE(EnsureRegistered("ZuvTest.Counter", ZUV_COUNTER_LIB));
  EXPECT_FALSE(EnsureRegistered("ZuvTest.Counter", ZUV_COUNTER_LIB)) << "already registered";
  const auto entry = FindClass(test::CLSID_Counter);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->libraryPath, std::filesystem::canonical(ZUV_COUNTER_LIB).string());

  {
    Ref<Dispatch> counter = CreateObject<Dispatch>("ZuvTest.Counter");
    ASSERT_TRUE(counter);
    Variant args[] = {Variant(std::int16_t{5})};
    EXPECT_EQ(CallMethod(*counter, "add", args).Int32(), 5);
    // 2.5 rounds half to even to 2, so the total goes from 5 to 7; rounding up would give 8.
    args[0] = Variant(2.5);
    EXPECT_EQ(CallMethod(*counter, "Add", args).Int32(), 7);
    args[0] = Variant("three");
    try {
      CallMethod(*counter, "Add", args);
      ADD_FAILURE() << "text accepted as a number";
    } catch (const ComponentError& e) {
      EXPECT_EQ(e.Code(), hr::TypeMismatch);
      // The component reports the position counted from 0, while the message counts from 1.
      EXPECT_NE(std::string(e.what()).find("argument 1"), std::string::npos) << e.what();
    }
    EXPECT_THROW(GetMemberId(*counter, "Subtract"), ComponentError);

    EXPECT_EQ(FreeUnusedLibraries(), 0u) << "an object is alive";
    EXPECT_TRUE(IsLibraryLoaded(ZUV_COUNTER_LIB));
  }
  // The block above has ended and released the counter. The order matters: releasing an object
  // after its library is gone would call code that is no longer mapped.
  EXPECT_EQ(FreeUnusedLibraries(), 1u);
  EXPECT_FALSE(IsLibraryLoaded(ZUV_COUNTER_LIB));
  EXPECT_FALSE(LoadedByLoader(ZUV_COUNTER_LIB)) << "the library was not unloaded";

  // Created again after the unload: the library loads anew.
  EXPECT_TRUE(CreateObject("ZuvTest.Counter"));
  // The object created above was a temporary that died with its statement, so the library is free
  // again.
  EXPECT_EQ(FreeUnusedLibraries(), 1u);
}

TEST(Client, UnregisterRemovesTheClass) {
  TempConfigHome home;
  RegisterServer(ZUV_COUNTER_LIB);
  ASSERT_TRUE(FindProgId("ZuvTest.Counter"));
  UnregisterServer(ZUV_COUNTER_LIB);
  EXPECT_FALSE(FindProgId("ZuvTest.Counter"));
  EXPECT_FALSE(FindClass(test::CLSID_Counter));
  try {
    CreateObject("ZuvTest.Counter");
    ADD_FAILURE() << "created an unregistered class";
  } catch (const ComponentError& e) {
    EXPECT_EQ(e.Code(), hr::InvalidProgId);
  }
  FreeUnusedLibraries();
}

TEST(Client, LoadFailuresAreClearErrors) {
  TempConfigHome home;
  std::ofstream(home.Dir() / "text.so") << "not a shared object\n";
  const std::string missing = (home.Dir() / "missing.so").string();
  const std::string text = (home.Dir() / "text.so").string();
  // The rows fail one stage later each time: finding the identifier, finding the file, loading it,
  // and finding the entry points in a library that does load.
  struct Case {
    std::string library;  // registered for T.Broken; empty: nothing registered
    HResult code;
    std::string mentions;
  } cases[] = {
      {"", hr::InvalidProgId, "'T.Broken' is not registered in '" + RegistryFile().string()},
      {missing, hr::DllNotFound, "'" + missing + "' does not exist"},
      {text, hr::DllNotFound, "'" + text + "' cannot be loaded"},
      {ZUV_NOT_A_COMPONENT_LIB, hr::NotAComponent,
       "DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer missing"},
  };
  for (const Case& c : cases) {
    const auto reg = MakeRegistration(9, "T.Broken", c.library);
    if (!c.library.empty()) {
      ASSERT_EQ(WriteRegistration(reg), hr::Ok);
    }
    try {
      CreateObject("T.Broken");
      ADD_FAILURE() << "created from " << c.library;
    } catch (const ComponentError& e) {
      EXPECT_EQ(e.Code(), c.code) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    // Every row uses the same identifier, so the entry goes before the next pass. After the first
    // row there is nothing to remove, and the result is ignored.
    RemoveRegistration(reg);
  }
  try {
    RegisterServer(ZUV_NOT_A_COMPONENT_LIB);
    ADD_FAILURE() << "registered a library without entry points";
  } catch (const ComponentError& e) {
    EXPECT_EQ(e.Code(), hr::NotAComponent);
  }
}

}  // namespace
}  // namespace zuv::component
