#include "system/LFileMapping.h"

#include "base/Assert.h"
#include "system/FileFronts.h"

LFileMapping::LFileMapping(LUnicodeString path, AccessType access, unsigned int size)
    : m_file(INVALID_HANDLE_VALUE), m_mapping(nullptr), m_size(0), m_base(nullptr)
{
    DWORD disposition = OPEN_EXISTING;
    switch (access) {
    case Read:
        disposition = OPEN_EXISTING;
        break;
    case ReadWrite:
        disposition = OPEN_ALWAYS;
        break;
    case Create:
        disposition = CREATE_ALWAYS;
        break;
    default:
        L_UNREACHABLE();
    }
    bool readOnly = access == Read;
    m_file = LCommon::System::CreateFileU(path.Data(), readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                                          readOnly ? FILE_SHARE_READ : 0, disposition, FILE_ATTRIBUTE_NORMAL);
    if (m_file == INVALID_HANDLE_VALUE) {
        BreakpointIfDebugged();
        throw Exception(L_FUNCSIG, 32);
    }

    if (access == Create) {
        m_size = size;
        bool moved = SetFilePointer(m_file, static_cast<LONG>(size), 0, 0) == size;
        if (!moved) {
            CloseHandles();
        }
        L_CHECK_TEXT(moved, "SetFilePointer( m_file, size, 0, 0 ) == size");
        bool ended = SetEndOfFile(m_file) == 1;
        if (!ended) {
            CloseHandles();
        }
        L_CHECK_TEXT(ended, "SetEndOfFile( m_file ) == 1");
        bool rewound = SetFilePointer(m_file, 0, 0, 0) == 0;
        if (!rewound) {
            CloseHandles();
        }
        L_CHECK_TEXT(rewound, "SetFilePointer( m_file, 0, 0, 0 ) == 0");
    } else {
        BY_HANDLE_FILE_INFORMATION information;
        bool known = GetFileInformationByHandle(m_file, &information) != 0;
        if (!known) {
            CloseHandles();
        }
        L_CHECK(known);
        // A file of 4 GiB or more cannot be mapped whole with a 32-bit size;
        // mapping only its low part would show the wrong bytes.
        m_size = information.nFileSizeHigh == 0 ? information.nFileSizeLow : 0;
    }

    if (m_size == 0) {
        CloseHandles();
        throw Exception(L_FUNCSIG, 49);
    }

    m_mapping = LCommon::System::CreateFileMappingU(m_file, readOnly ? PAGE_READONLY : PAGE_READWRITE, 0, m_size,
                                                    nullptr);
    if (!m_mapping) {
        CloseHandles();
        throw Exception(L_FUNCSIG, 65);
    }

    m_base = MapViewOfFile(m_mapping, readOnly ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0, m_size);
    if (!m_base) {
        CloseHandles();
        throw Exception(L_FUNCSIG, 82);
    }
}

LFileMapping::~LFileMapping()
{
    FlushViewOfFile(m_base, m_size);
    UnmapViewOfFile(m_base);
    CloseHandles();
}

void LFileMapping::CloseHandles()
{
    if (m_mapping) {
        CloseHandle(m_mapping);
        m_mapping = nullptr;
    }
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}
