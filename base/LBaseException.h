// Root of every failure of the system: a cause, a trace list, the raising
// function's signature and the source line.
#pragma once

#include <memory>

// One entry of an exception's trace: a function it passed through.
struct LTraceEntry {
    const char* signature;
    int line;
    LTraceEntry* next;
};

class LBaseException {
public:
    LBaseException();
    LBaseException(const char* signature, int line);
    // The cause is copied (with its dynamic type) and kept with this exception,
    // so it stays valid after the handler that converted it has ended.
    LBaseException(const LBaseException* cause, const char* signature, int line);
    LBaseException(const LBaseException& other);
    LBaseException& operator=(const LBaseException& other);
    virtual ~LBaseException();

    // A heap copy of the same dynamic type; each descendant overrides it.
    virtual LBaseException* Clone() const;

    const LBaseException* GetCause() const { return m_cause.get(); }
    const LTraceEntry* GetFirstTrace() const { return m_firstTrace; }
    const LTraceEntry* GetLastTrace() const { return m_lastTrace; }
    const char* GetSignature() const { return m_signature; }
    int GetLine() const { return m_line; }

    void AppendTrace(const char* signature, int line);

private:
    void CopyTraceFrom(const LBaseException& other);
    void FreeTrace();

    std::shared_ptr<const LBaseException> m_cause;
    LTraceEntry* m_firstTrace;
    LTraceEntry* m_lastTrace;
    const char* m_signature;
    int m_line;
};

// Declares the Clone override of an exception class.
#define L_EXCEPTION_CLONE(Class) \
    LBaseException* Clone() const override { return new Class(*this); }

// Declares an exception class that adds only its type to its base: it takes
// the base's constructors and clones as itself. `Base` is the base's name as
// seen from the class, without qualification: L_EXCEPTION_CLASS(X, Exception);
#define L_EXCEPTION_CLASS(Class, Base) \
    class Class : public Base {         \
    public:                             \
        using Base::Base;               \
        L_EXCEPTION_CLONE(Class)        \
    }

// Records that an exception passed through the given function; the caller
// then rethrows the same object.
void AddTrace(LBaseException& exception, const char* signature, int line);
