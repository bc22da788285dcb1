#include "base/Guid.h"

#include <cstring>

namespace LCommon {

static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");

Guid::Guid() : m_pStorage(nullptr) {}

Guid::Guid(const void* bytes) : m_pStorage(nullptr)
{
    L_CHECK(bytes != nullptr);
    m_pStorage = Storage::NewStorage(sizeof(GUID));
    std::memcpy(m_pStorage->Elements(), bytes, sizeof(GUID));
}

Guid::Guid(const GUID& guid) : Guid(static_cast<const void*>(&guid)) {}

Guid::Guid(const Guid& guid) : m_pStorage(nullptr)
{
    *this = guid;
}

Guid::Guid(Guid&& guid) noexcept : m_pStorage(nullptr)
{
    Storage::MoveInto(m_pStorage, guid.m_pStorage);
}

Guid::~Guid()
{
    Storage::Release(m_pStorage);
}

Guid& Guid::operator=(const Guid& guid)
{
    L_CHECK(!guid.IsLocked());
    Storage::AssignShared(m_pStorage, guid.m_pStorage);
    return *this;
}

Guid& Guid::operator=(Guid&& guid) noexcept
{
    Storage::MoveInto(m_pStorage, guid.m_pStorage);
    return *this;
}

bool Guid::IsLocked() const
{
    return m_pStorage && m_pStorage->IsLocked();
}

GUID Guid::Data() const
{
    L_CHECK(!IsLocked());
    GUID guid;
    if (m_pStorage) {
        std::memcpy(&guid, m_pStorage->Elements(), sizeof(guid));
    } else {
        std::memset(&guid, 0, sizeof(guid));
    }
    return guid;
}

GUID* Guid::Lock()
{
    L_CHECK(!IsLocked());
    if (!m_pStorage) {
        // The nil GUID has no block yet; the writer needs one.
        m_pStorage = Storage::NewStorage(sizeof(GUID));
        std::memset(m_pStorage->Elements(), 0, sizeof(GUID));
    }
    m_pStorage = Storage::Lock(m_pStorage);
    return reinterpret_cast<GUID*>(m_pStorage->Elements());
}

void Guid::Unlock()
{
    L_CHECK(IsLocked());
    Storage::Unlock(m_pStorage);
}

bool Guid::operator==(const Guid& other) const
{
    const GUID a = Data();
    const GUID b = other.Data();
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

LUnicodeString Guid::ToString() const
{
    const GUID guid = Data();
    return LUnicodeString::Format(
        u"{%1!08X!-%2!04X!-%3!04X!-%4!04X!-%5!02X!%6!02X!%7!02X!%8!02X!%9!02X!%10!02X!}",
        static_cast<unsigned int>(guid.Data1), static_cast<unsigned int>(guid.Data2),
        static_cast<unsigned int>(guid.Data3), static_cast<unsigned int>(guid.Data4[0] * 256u + guid.Data4[1]),
        static_cast<unsigned int>(guid.Data4[2]), static_cast<unsigned int>(guid.Data4[3]),
        static_cast<unsigned int>(guid.Data4[4]), static_cast<unsigned int>(guid.Data4[5]),
        static_cast<unsigned int>(guid.Data4[6]), static_cast<unsigned int>(guid.Data4[7]));
}

}  // namespace LCommon
