// The device namespace: the \\.\ names that started drivers create, and the
// driver models that answer for them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <winsim/types.h>

namespace winsim {

// One DeviceIoControl call as the driver sees it.
struct IoRequest {
    DWORD code;
    bool hasInput;  // the caller passed an input buffer
    std::vector<unsigned char> input;
    DWORD outputCapacity;  // bytes of room the caller gave for the reply
};

// What a driver does: winsim picks a model for each driver image it loads.
class DriverModel {
public:
    virtual ~DriverModel();
    // A CreateFileW of one of the driver's devices: 0 admits it, anything
    // else is the error the caller sees (such as 0xE0000004).
    virtual DWORD Open(DWORD desiredAccess);
    // A handle to one of its devices closed.
    virtual void Close();
    // Answers 0 or a Windows error. The output may be partial with
    // ERROR_MORE_DATA; winsim passes at most the caller's room back.
    virtual DWORD DeviceIoControl(const IoRequest& request, std::vector<unsigned char>& output) = 0;
};

struct Device {
    std::u16string linkName;    // the \\.\ name, such as QmSync
    std::u16string deviceName;  // the NT name, such as \Device\QmSync
    std::shared_ptr<DriverModel> model;
};

class DeviceNamespace {
public:
    // False when the link name (compared without case) is taken.
    bool CreateDevice(const std::u16string& linkName, const std::u16string& deviceName,
                      std::shared_ptr<DriverModel> model);
    bool RemoveDevice(const std::u16string& linkName);
    const Device* Find(const std::u16string& linkName) const;
    const std::vector<Device>& Devices() const { return m_devices; }

    // Every driver unloads at a reboot, taking its devices along.
    void OnReboot() { m_devices.clear(); }

private:
    std::vector<Device> m_devices;
};

}  // namespace winsim
