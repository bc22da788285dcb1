#include "support/TestModuleContainer.h"

#include <utility>

#include "base/Assert.h"

namespace TestSupport {

namespace {

template <class Container>
LPtrRef<Container> Filled(Container* created, std::vector<unsigned char> body, unsigned long long time)
{
    LPtrRef<Container> container(created);
    container->body = std::move(body);
    container->time = time;
    return container;
}

}  // namespace

LPtrRef<TestFileContainer> TestFileContainer::Create(std::vector<unsigned char> body, unsigned long long time)
{
    return Filled(new TestFileContainer, std::move(body), time);
}

TestFileContainer::~TestFileContainer() = default;

LBuffer TestFileContainer::GetBody()
{
    ++bodyReads;
    if (missing) {
        throw BinaryNotFoundException(L_FUNCSIG, __LINE__);
    }
    return LBuffer(body.data(), static_cast<unsigned int>(body.size()));
}

unsigned long long TestFileContainer::GetTime()
{
    ++timeReads;
    return time;
}

LPtrRef<TestModuleContainer> TestModuleContainer::Create(std::vector<unsigned char> body, unsigned long long time)
{
    return Filled(new TestModuleContainer, std::move(body), time);
}

TestModuleContainer::~TestModuleContainer() = default;

unsigned long long PackVersion(unsigned int major, unsigned int minor, unsigned int build, unsigned int revision)
{
    return (static_cast<unsigned long long>(major) << 48) | (static_cast<unsigned long long>(minor) << 32) |
           (static_cast<unsigned long long>(build) << 16) | revision;
}

}  // namespace TestSupport
