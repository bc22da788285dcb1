#include "base/LBaseException.h"

LBaseException::LBaseException() : m_firstTrace(nullptr), m_lastTrace(nullptr), m_signature(nullptr), m_line(0) {}

LBaseException::LBaseException(const char* signature, int line)
    : m_firstTrace(nullptr), m_lastTrace(nullptr), m_signature(signature), m_line(line)
{
}

LBaseException::LBaseException(const LBaseException* cause, const char* signature, int line)
    : m_cause(cause ? cause->Clone() : nullptr),
      m_firstTrace(nullptr),
      m_lastTrace(nullptr),
      m_signature(signature),
      m_line(line)
{
}

LBaseException::LBaseException(const LBaseException& other)
    : m_cause(other.m_cause),
      m_firstTrace(nullptr),
      m_lastTrace(nullptr),
      m_signature(other.m_signature),
      m_line(other.m_line)
{
    CopyTraceFrom(other);
}

LBaseException& LBaseException::operator=(const LBaseException& other)
{
    if (this != &other) {
        FreeTrace();
        m_cause = other.m_cause;
        m_signature = other.m_signature;
        m_line = other.m_line;
        CopyTraceFrom(other);
    }
    return *this;
}

LBaseException::~LBaseException()
{
    FreeTrace();
}

LBaseException* LBaseException::Clone() const
{
    return new LBaseException(*this);
}

void LBaseException::AppendTrace(const char* signature, int line)
{
    LTraceEntry* entry = new LTraceEntry{signature, line, nullptr};
    if (m_lastTrace) {
        m_lastTrace->next = entry;
    } else {
        m_firstTrace = entry;
    }
    m_lastTrace = entry;
}

void LBaseException::CopyTraceFrom(const LBaseException& other)
{
    for (const LTraceEntry* entry = other.m_firstTrace; entry; entry = entry->next) {
        AppendTrace(entry->signature, entry->line);
    }
}

void LBaseException::FreeTrace()
{
    LTraceEntry* entry = m_firstTrace;
    while (entry) {
        LTraceEntry* next = entry->next;
        delete entry;
        entry = next;
    }
    m_firstTrace = m_lastTrace = nullptr;
}

void AddTrace(LBaseException& exception, const char* signature, int line)
{
    exception.AppendTrace(signature, line);
}
