#include "system/RegistryKey.h"

#include <cstring>

#include "base/Assert.h"
#include "system/RegistryFronts.h"

namespace LCommon {
namespace System {

namespace {

// What error 2 means for the operation that got it.
enum class Missing { Key, Value, Nothing };

[[noreturn]] void Raise(const char* signature, int line, LONG error, Missing missing)
{
    const unsigned int code = static_cast<unsigned int>(error);
    BreakpointIfDebugged();
    if (error == ERROR_FILE_NOT_FOUND && missing == Missing::Key) {
        throw RegistryKey::KeyNotFoundException(signature, line, code);
    }
    if (error == ERROR_FILE_NOT_FOUND && missing == Missing::Value) {
        throw RegistryKey::ValueNotFoundException(signature, line, code);
    }
    if (error == ERROR_ACCESS_DENIED) {
        throw RegistryKey::AccessDeniedException(signature, line, code);
    }
    throw RegistryKey::Exception(signature, line, code);
}

// Beyond these sizes a "more data" answer that does not say how much more
// is a system that will never be satisfied; the loops stop there instead of
// growing without end. Key names have at most 255 units.
const unsigned int kLargestGuessedValue = 1u << 20;
const unsigned int kLargestKeyName = 1u << 15;

LPtrRef<RegistryKey::Value> StringValue(uint32_t type, const LUnicodeString& text)
{
    static const char16_t zero = 0;
    if (text.Length() == 0) {
        return RegistryKey::Value::Create(type, LBuffer(&zero, sizeof(zero)));
    }
    return RegistryKey::Value::Create(type, LBuffer(text.Data(), (text.Length() + 1) * 2));
}

}  // namespace

RegistryKey::Handle::~Handle()
{
    if (m_hKey && m_hKey != HKEY_CURRENT_USER && m_hKey != HKEY_LOCAL_MACHINE) {
        RegCloseKey(m_hKey);
    }
}

LPtrRef<RegistryKey::Value> RegistryKey::Value::Create(uint32_t type, const LBuffer& data)
{
    return LPtrRef<Value>(new Value(type, data));
}

LPtrRef<RegistryKey::Value> RegistryKey::Value::CreateBinary(const LBuffer& bytes)
{
    return Create(REG_BINARY, bytes);
}

LPtrRef<RegistryKey::Value> RegistryKey::Value::CreateInt32(uint32_t number)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
                                    static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
    return Create(REG_DWORD, LBuffer(bytes, sizeof(bytes)));
}

LPtrRef<RegistryKey::Value> RegistryKey::Value::CreateString(const LUnicodeString& text)
{
    return StringValue(REG_SZ, text);
}

LPtrRef<RegistryKey::Value> RegistryKey::Value::CreateExpandString(const LUnicodeString& text)
{
    return StringValue(REG_EXPAND_SZ, text);
}

void RegistryKey::Value::CheckType(uint32_t expected, const char* signature, int line) const
{
    if (m_type != expected) {
        BreakpointIfDebugged();
        throw ValueTypeMismatchException(signature, line, ERROR_INVALID_DATATYPE);
    }
}

uint32_t RegistryKey::Value::GetInt32Data() const
{
    CheckType(REG_DWORD, L_FUNCSIG, __LINE__);
    L_CHECK_TEXT(m_data.Size() >= sizeof(uint32_t), "m_data.Size() >= sizeof( uint32 )");
    const unsigned char* bytes = m_data.Data();
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

LBuffer RegistryKey::Value::GetBinaryData() const
{
    CheckType(REG_BINARY, L_FUNCSIG, __LINE__);
    return m_data;
}

LUnicodeString RegistryKey::Value::GetStringData() const
{
    CheckType(REG_SZ, L_FUNCSIG, __LINE__);
    return GetText();
}

LUnicodeString RegistryKey::Value::GetExpandStringData() const
{
    CheckType(REG_EXPAND_SZ, L_FUNCSIG, __LINE__);
    return GetText();
}

// Stored strings with or without a terminator, or with anything after the
// first zero unit, read the same.
LUnicodeString RegistryKey::Value::GetText() const
{
    const unsigned int units = m_data.Size() / 2;
    LBuffer copy;
    copy.SetSize((units + 1) * 2);
    unsigned char* target = copy.Lock();
    if (units != 0) {
        std::memcpy(target, m_data.Data(), units * 2);
    }
    target[units * 2] = 0;
    target[units * 2 + 1] = 0;
    copy.Unlock();
    return LUnicodeString(reinterpret_cast<const char16_t*>(copy.Data()));
}

LPtrRef<RegistryKey> RegistryKey::GetLocalMachine()
{
    return LPtrRef<RegistryKey>(new RegistryKey(LPtrRef<Handle>(new Handle(HKEY_LOCAL_MACHINE))));
}

LPtrRef<RegistryKey> RegistryKey::Create(LUnicodeString subkey, AccessType access)
{
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExU(GetHandle(), subkey.Data(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        static_cast<REGSAM>(access), nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        Raise(L_FUNCSIG, __LINE__, status, Missing::Nothing);
    }
    return LPtrRef<RegistryKey>(new RegistryKey(LPtrRef<Handle>(new Handle(key))));
}

LPtrRef<RegistryKey> RegistryKey::Open(LUnicodeString subkey, AccessType access)
{
    if (subkey.Length() == 0) {
        return Reopen(access);
    }
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExU(GetHandle(), subkey.Data(), 0, static_cast<REGSAM>(access), &key);
    if (status != ERROR_SUCCESS) {
        Raise(L_FUNCSIG, __LINE__, status, Missing::Key);
    }
    return LPtrRef<RegistryKey>(new RegistryKey(LPtrRef<Handle>(new Handle(key))));
}

LPtrRef<RegistryKey> RegistryKey::Reopen(AccessType access)
{
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExU(GetHandle(), nullptr, 0, static_cast<REGSAM>(access), &key);
    if (status != ERROR_SUCCESS) {
        Raise(L_FUNCSIG, __LINE__, status, Missing::Key);
    }
    return LPtrRef<RegistryKey>(new RegistryKey(LPtrRef<Handle>(new Handle(key))));
}

bool RegistryKey::IsKeyExist(LUnicodeString subkey)
{
    try {
        Open(subkey, AccessRead);
        return true;
    } catch (const KeyNotFoundException&) {
        return false;
    }
}

void RegistryKey::Delete(LUnicodeString subkey)
{
    const LONG status = RegDeleteKeyU(GetHandle(), subkey.Data());
    if (status != ERROR_SUCCESS) {
        Raise(L_FUNCSIG, __LINE__, status, Missing::Key);
    }
}

void RegistryKey::DeleteTree(LUnicodeString subkey)
{
    {
        LPtrRef<RegistryKey> key = Open(subkey, AccessAll);
        const LUnicodeStringArray children = key->GetChilds();
        for (unsigned int i = 0; i < children.Length(); ++i) {
            try {
                key->DeleteTree(children[i]);
            } catch (const KeyNotFoundException&) {
                // Gone meanwhile: nothing left to delete there.
            }
        }
    }
    Delete(subkey);
}

void RegistryKey::DeleteValue(LUnicodeString name)
{
    const LONG status = RegDeleteValueU(GetHandle(), name.Data());
    if (status != ERROR_SUCCESS) {
        Raise(L_FUNCSIG, __LINE__, status, Missing::Value);
    }
}

LPtrRef<RegistryKey::Value> RegistryKey::GetValue(LUnicodeString name)
{
    LBuffer data;
    unsigned int capacity = 32;
    for (;;) {
        data.SetSize(capacity);
        DWORD type = 0;
        DWORD size = capacity;
        const LONG status = RegQueryValueExU(GetHandle(), name.Data(), nullptr, &type, data.Lock(), &size);
        data.Unlock();
        if (status == ERROR_SUCCESS) {
            data.SetSize(size < capacity ? size : capacity);
            return Value::Create(type, data);
        }
        if (status != ERROR_MORE_DATA) {
            Raise(L_FUNCSIG, __LINE__, status, Missing::Value);
        }
        if (size > capacity) {
            capacity = size;
        } else if (capacity < kLargestGuessedValue) {
            capacity *= 2;
        } else {
            Raise(L_FUNCSIG, __LINE__, status, Missing::Value);
        }
    }
}

LPtrRef<RegistryKey::Value> RegistryKey::GetValue(LUnicodeString name, LPtrRef<Value> defaultValue)
{
    try {
        return GetValue(name);
    } catch (const ValueNotFoundException&) {
        return defaultValue;
    }
}

void RegistryKey::SetValue(LUnicodeString name, LPtrRef<Value> value)
{
    const LBuffer& data = value->GetData();
    const LONG status = RegSetValueExU(GetHandle(), name.Data(), 0, value->GetType(), data.Data(), data.Size());
    if (status != ERROR_SUCCESS) {
        Raise(L_FUNCSIG, __LINE__, status, Missing::Nothing);
    }
}

void RegistryKey::SetStringValue(LUnicodeString name, LUnicodeString text)
{
    SetValue(name, Value::CreateString(text));
}

void RegistryKey::SetExpandStringValue(LUnicodeString name, LUnicodeString text)
{
    SetValue(name, Value::CreateExpandString(text));
}

void RegistryKey::SetBinaryValue(LUnicodeString name, LBuffer bytes)
{
    SetValue(name, Value::CreateBinary(bytes));
}

LUnicodeStringArray RegistryKey::GetChilds()
{
    LUnicodeStringArray names;
    for (DWORD index = 0;; ++index) {
        unsigned int units = 32;
        for (;;) {
            LBuffer buffer;
            buffer.SetSize((units + 1) * 2);
            char16_t* name = reinterpret_cast<char16_t*>(buffer.Lock());
            DWORD count = units + 1;
            const LONG status = RegEnumKeyExU(GetHandle(), index, name, &count, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_SUCCESS) {
                name[units] = 0;
                names.Add(LUnicodeString(name));
                buffer.Unlock();
                break;
            }
            buffer.Unlock();
            if (status == ERROR_NO_MORE_ITEMS) {
                return names;
            }
            if (status != ERROR_MORE_DATA || units >= kLargestKeyName) {
                Raise(L_FUNCSIG, __LINE__, status, Missing::Nothing);
            }
            units *= 2;
        }
    }
}

}  // namespace System
}  // namespace LCommon
