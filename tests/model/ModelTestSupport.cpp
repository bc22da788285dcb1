#include "ModelTestSupport.h"

namespace ModelTest {

Scripted::Scripted(unsigned int count) : log(std::make_shared<CallLog>()), composite(LMakeRef<Composite>())
{
    for (unsigned int i = 0; i < count; ++i) {
        members.push_back(ScriptedObject::Create(std::string(1, static_cast<char>('a' + i)), log));
        composite->AddObject(members.back());
    }
}

}  // namespace ModelTest
