// A payload file: the entry's first 8 bytes are the file time to give the
// installed file, the rest is the file.
#pragma once

#include "app/BinaryContainer.h"
#include "drivermanagement/BaseFileContainer.h"

namespace DriverManagement {
namespace ProjectSpecific {

class FileContainer : public BinaryContainer, public virtual BaseFileContainer {
public:
    LBuffer GetBody() override;
    unsigned long long GetTime() override;

protected:
    FileContainer();
    ~FileContainer() override;
};

}  // namespace ProjectSpecific
}  // namespace DriverManagement
