// For tests of the system layer: the exact class of the Windows-error
// exception a statement raised, with its code and its cause's class.
#pragma once

#include <string>
#include <typeinfo>

#include "base/SystemErrorException.h"

// "nothing" when the statement raised nothing; other exceptions pass through.
template <class Statement>
std::string RaisedClass(Statement statement, unsigned int* code, std::string* cause = nullptr)
{
    try {
        statement();
    } catch (const LCommon::System::WindowsErrorException& failure) {
        *code = failure.GetWindowsError();
        if (cause) {
            *cause = failure.GetCause() ? typeid(*failure.GetCause()).name() : "none";
        }
        return typeid(failure).name();
    }
    *code = 0;
    return "nothing";
}

inline std::string ClassName(const std::type_info& type)
{
    return type.name();
}
