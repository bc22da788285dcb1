// Reads one payload entry out of the installer's overlay and keeps the last
// entry read, so that a container's body and time inflate the stream once.
#pragma once

#include "base/LBaseException.h"
#include "base/LBuffer.h"
#include "base/LObject.h"
#include "base/LUnicodeString.h"

namespace DriverManagement {
namespace ProjectSpecific {

class OverlayExtractor : public LRefObject {
public:
    // The overlay holds no entry for the name, platform or language; the
    // cause is the overlay manager's lookup failure.
    class NotFoundException : public LBaseException {
    public:
        NotFoundException(const LBaseException* cause, const char* signature, int line)
            : LBaseException(cause, signature, line)
        {
        }
        L_EXCEPTION_CLONE(NotFoundException)
    };

    OverlayExtractor();

    // The entry's bytes, from the cache when the same name was read last.
    virtual LBuffer Get(LUnicodeString name);

protected:
    ~OverlayExtractor() override;

private:
    unsigned int m_cacheValid;
    LUnicodeString m_cachedName;
    LBuffer m_cachedEntry;
};

}  // namespace ProjectSpecific
}  // namespace DriverManagement
