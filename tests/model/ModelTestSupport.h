// Composites of scripted members for the object-model tests.
#pragma once

#include <string>
#include <vector>

#include "base/LMessageException.h"
#include "drivermanagement/BaseIndependedComplexObject.h"
#include "support/ScriptedObject.h"

namespace ModelTest {

using TestSupport::CallLog;
using TestSupport::ScriptedObject;
using Call = ScriptedObject::Call;

class Composite : public DriverManagement::BaseIndependedComplexObject {};

// A composite of members named "a", "b", "c", ... that share one log.
struct Scripted {
    explicit Scripted(unsigned int count);

    std::shared_ptr<CallLog> log;
    LPtrRef<Composite> composite;
    std::vector<LPtrRef<ScriptedObject>> members;
};

// The message of the assertion `action` raised, or a text saying it raised none.
template <class Action>
std::string AssertionMessage(Action action)
{
    try {
        action();
    } catch (const LMessageException& failure) {
        return failure.GetMessage();
    }
    return "(no assertion)";
}

}  // namespace ModelTest
