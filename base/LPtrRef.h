// Intrusive smart pointer over LRefObject descendants. Construction from a raw
// pointer adopts the creation reference; copies add a reference.
#pragma once

#include <utility>

template <class T>
class LPtrRef {
public:
    LPtrRef() : m_p(nullptr) {}
    explicit LPtrRef(T* adopted) : m_p(adopted) {}
    LPtrRef(const LPtrRef& other) : m_p(other.m_p)
    {
        if (m_p) m_p->AddRef();
    }
    template <class U>
    LPtrRef(const LPtrRef<U>& other) : m_p(other.Get())
    {
        if (m_p) m_p->AddRef();
    }
    LPtrRef(LPtrRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    virtual ~LPtrRef()
    {
        if (m_p) m_p->Release();
    }

    LPtrRef& operator=(const LPtrRef& other)
    {
        if (other.m_p) other.m_p->AddRef();
        T* old = m_p;
        m_p = other.m_p;
        if (old) old->Release();
        return *this;
    }
    LPtrRef& operator=(LPtrRef&& other) noexcept
    {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old) old->Release();
        }
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    bool IsNull() const { return m_p == nullptr; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p;
};

// Creates a reference-counted object and adopts its creation reference.
template <class T, class... Args>
LPtrRef<T> LMakeRef(Args&&... args)
{
    return LPtrRef<T>(new T(std::forward<Args>(args)...));
}
