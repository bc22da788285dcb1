// Root object classes: LObject, and LRefObject with an interlocked count.
#pragma once

class LObject {
public:
    virtual ~LObject();
    // Destroys the object; reference-counted descendants override it.
    virtual void Release();
};

class LRefObject : public LObject {
public:
    LRefObject();
    ~LRefObject() override;
    void Release() override;
    virtual void AddRef();

    unsigned int GetReferenceCount() const { return m_uReferenceCount; }

    LRefObject(const LRefObject&) = delete;
    LRefObject& operator=(const LRefObject&) = delete;

private:
    volatile unsigned int m_uReferenceCount;
};
