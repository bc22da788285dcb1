// For the service control manager's tests: a machine with driver and program
// images in place and scripted models for them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <winsim/Registry.h>
#include <winsim/ScriptedServiceModels.h>
#include <winsim/TestDriverModel.h>

#include "support/TestMachine.h"

class ServiceTest : public MachineTest {
protected:
    static constexpr DWORD kNoError = ERROR_SUCCESS;

    SC_HANDLE Manager(DWORD access = SC_MANAGER_ALL_ACCESS)
    {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, access);
        EXPECT_NE(manager, nullptr) << "last error " << GetLastError();
        return manager;
    }

    // A driver image in system32\drivers answered by a scripted driver with
    // one device \\.\<link> (none when link is empty).
    std::shared_ptr<winsim::ScriptedKernelDriver> DriverImage(const std::u16string& fileName,
                                                              const std::u16string& link = std::u16string())
    {
        machine.files.MakeFile(u"C:\\Windows\\system32\\drivers\\" + fileName, "MZ driver");
        auto driver = std::make_shared<winsim::ScriptedKernelDriver>();
        if (!link.empty()) {
            auto device = std::make_shared<winsim::TestDriverModel>();
            device->SetReply(0x222000, {1, 2, 3, 4});
            driver->devices.push_back({link, u"\\Device\\" + link, device});
        }
        machine.services.SetDriverModel(fileName, winsim::AlwaysDriver(driver));
        return driver;
    }

    std::shared_ptr<winsim::ScriptedServiceProgram> ProgramImage(const std::u16string& fullPath)
    {
        machine.files.MakeFile(fullPath, "MZ program");
        auto program = std::make_shared<winsim::ScriptedServiceProgram>();
        machine.services.SetServiceProgram(fullPath.substr(fullPath.rfind(u'\\') + 1), winsim::AlwaysProgram(program));
        return program;
    }

    SC_HANDLE CreateDriver(SC_HANDLE manager, const char16_t* name, const char16_t* imagePath,
                           DWORD start = SERVICE_DEMAND_START, const char16_t* dependencies = nullptr,
                           const char16_t* group = nullptr)
    {
        return CreateServiceW(manager, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, start,
                              SERVICE_ERROR_NORMAL, imagePath, group, nullptr, dependencies, nullptr, nullptr);
    }

    SC_HANDLE CreateProgram(SC_HANDLE manager, const char16_t* name, const char16_t* commandLine,
                            DWORD start = SERVICE_DEMAND_START, const char16_t* dependencies = nullptr)
    {
        return CreateServiceW(manager, name, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start,
                              SERVICE_ERROR_NORMAL, commandLine, nullptr, nullptr, dependencies, nullptr, nullptr);
    }

    DWORD State(const char16_t* name) const { return machine.services.Status(name).dwCurrentState; }

    std::shared_ptr<winsim::Registry::Key> ServiceKey(const std::u16string& name) const
    {
        return machine.registry.FindKey(std::u16string(winsim::ServiceManager::kServicesKey) + u"\\" + name);
    }

    // Writes a service key directly, as a test or a .reg file would.
    std::shared_ptr<winsim::Registry::Key> WriteServiceKey(const std::u16string& name, DWORD type, DWORD start,
                                                           const std::u16string& imagePath)
    {
        auto key = machine.registry.CreateKey(std::u16string(winsim::ServiceManager::kServicesKey) + u"\\" + name);
        key->SetValue(u"Type", REG_DWORD, Dword(type));
        key->SetValue(u"Start", REG_DWORD, Dword(start));
        key->SetValue(u"ImagePath", REG_EXPAND_SZ, Text(imagePath));
        return key;
    }

    static std::vector<BYTE> Dword(DWORD value)
    {
        return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                static_cast<BYTE>(value >> 24)};
    }

    // UTF-16LE with the terminator; a list gets each string terminated and
    // one more zero unit.
    static std::vector<BYTE> Text(const std::u16string& text) { return winsim::UnitBytes(text); }
    static std::vector<BYTE> List(const std::vector<std::u16string>& strings)
    {
        std::vector<BYTE> bytes;
        for (const std::u16string& text : strings) {
            std::vector<BYTE> one = Text(text);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    }
};
