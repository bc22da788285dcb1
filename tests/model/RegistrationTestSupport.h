// For the service registration tests: registrations to compare against and
// the simulated service database to compare with.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <winsim/ServiceManager.h>

#include "base/LPtrRef.h"
#include "base/LUnicodeStringArray.h"
#include "support/AppTest.h"

namespace RegistrationTest {

extern const char16_t kName[];
extern const char16_t kServicesKey[];

LUnicodeStringArray Strings(const std::vector<std::u16string>& texts);

class Fixture : public TestSupport::AppTest {
protected:
    // Registers kName through the API as another installer would have.
    void Register(DWORD type, DWORD start, DWORD errorControl, const char16_t* imagePath,
                  const char16_t* group = nullptr, const std::vector<std::u16string>& dependencies = {},
                  const char16_t* startName = nullptr, const char16_t* displayName = nullptr);
    winsim::ServiceConfig Config(const std::u16string& name = kName) const;
    bool HasService(const std::u16string& name = kName) const { return machine.services.Exists(name); }
    // Marks kName for deletion while a handle of its own keeps it in the
    // database; the handle is closed by the returned value's owner.
    SC_HANDLE MarkForDelete();
    // The value of kName's key, or null.
    const winsim::Registry::Value* KeyValue(const std::u16string& value) const;
};

}  // namespace RegistrationTest
