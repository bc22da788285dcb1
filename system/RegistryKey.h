// One open registry key, its handle and its values. Every registry access of
// the installer goes through here; failures are exceptions of the
// RegistryKey::Exception family, chosen by the error the call returned.
#pragma once

#include <windows.h>

#include <cstdint>

#include "base/LBuffer.h"
#include "base/LObject.h"
#include "base/LPtrRef.h"
#include "base/LUnicodeString.h"
#include "base/LUnicodeStringArray.h"
#include "base/SystemErrorException.h"

namespace LCommon {
namespace System {

class RegistryKey : public LRefObject {
public:
    // The raw access mask; no registry-view bits are ever added.
    enum AccessType {
        AccessRead = 0x20019,      // KEY_READ
        AccessWrite = 0x20006,     // KEY_WRITE
        AccessReadWrite = 0x2001F, // KEY_READ | KEY_WRITE
        AccessAll = 0xF003F,       // KEY_ALL_ACCESS
        AccessSetValue = 0x00002,  // KEY_SET_VALUE
    };

    L_EXCEPTION_CLASS(Exception, WindowsErrorException);
    L_EXCEPTION_CLASS(NotFoundException, Exception);
    // Error 2 from opening or deleting a key.
    L_EXCEPTION_CLASS(KeyNotFoundException, NotFoundException);
    // Error 2 from reading or deleting a value.
    L_EXCEPTION_CLASS(ValueNotFoundException, NotFoundException);
    L_EXCEPTION_CLASS(AccessDeniedException, Exception);
    // A typed getter on a value of another type (ERROR_INVALID_DATATYPE).
    L_EXCEPTION_CLASS(ValueTypeMismatchException, Exception);

    // Owns one HKEY; the predefined roots are never closed.
    class Handle : public LRefObject {
    public:
        explicit Handle(HKEY key) : m_hKey(key) {}
        ~Handle() override;
        HKEY Get() const { return m_hKey; }

    private:
        HKEY m_hKey;
    };

    // A value as stored: its registry type code and raw bytes. Strings are
    // UTF-16 with their terminating zero unit.
    class Value : public LRefObject {
    public:
        Value(uint32_t type, const LBuffer& data) : m_type(type), m_data(data) {}

        static LPtrRef<Value> Create(uint32_t type, const LBuffer& data);
        static LPtrRef<Value> CreateBinary(const LBuffer& bytes);
        static LPtrRef<Value> CreateInt32(uint32_t number);
        static LPtrRef<Value> CreateString(const LUnicodeString& text);
        static LPtrRef<Value> CreateExpandString(const LUnicodeString& text);

        uint32_t GetType() const { return m_type; }
        const LBuffer& GetData() const { return m_data; }

        uint32_t GetInt32Data() const;
        LBuffer GetBinaryData() const;
        LUnicodeString GetStringData() const;
        // The text as stored: environment references are not expanded.
        LUnicodeString GetExpandStringData() const;
        // The data read as text up to its first zero unit, whatever the
        // type; an odd last byte is no unit.
        LUnicodeString GetText() const;

    private:
        void CheckType(uint32_t expected, const char* signature, int line) const;

        uint32_t m_type;
        LBuffer m_data;
    };

    explicit RegistryKey(const LPtrRef<Handle>& handle) : m_handle(handle) {}

    static LPtrRef<RegistryKey> GetLocalMachine();

    // Subkey paths are relative to this key, separated by backslashes.
    LPtrRef<RegistryKey> Create(LUnicodeString subkey, AccessType access);
    LPtrRef<RegistryKey> Open(LUnicodeString subkey, AccessType access);
    // The same key with another access.
    LPtrRef<RegistryKey> Reopen(AccessType access);
    bool IsKeyExist(LUnicodeString subkey);
    // The subkey must have no subkeys.
    void Delete(LUnicodeString subkey);
    // The subkey and everything below it.
    void DeleteTree(LUnicodeString subkey);

    void DeleteValue(LUnicodeString name);
    LPtrRef<Value> GetValue(LUnicodeString name);
    // The default when the value does not exist; other failures still throw.
    LPtrRef<Value> GetValue(LUnicodeString name, LPtrRef<Value> defaultValue);
    void SetValue(LUnicodeString name, LPtrRef<Value> value);
    void SetStringValue(LUnicodeString name, LUnicodeString text);
    void SetExpandStringValue(LUnicodeString name, LUnicodeString text);
    void SetBinaryValue(LUnicodeString name, LBuffer bytes);

    // The direct subkeys' names in the system's enumeration order.
    LUnicodeStringArray GetChilds();

    HKEY GetHandle() const { return m_handle->Get(); }

private:
    LPtrRef<Handle> m_handle;
};

}  // namespace System
}  // namespace LCommon
