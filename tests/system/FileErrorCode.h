// Checks of the system layer's exception families.
#pragma once

#include <gtest/gtest.h>

// The Windows error of the exception of type E that a statement raised, or
// 0 when it raised none (another type passes through).
template <class E, class Statement>
unsigned int ErrorCodeOf(Statement statement)
{
    try {
        statement();
    } catch (const E& failure) {
        return failure.GetWindowsError();
    }
    return 0;
}

// Hands the exception the statement raised to `check`: it must be of the
// family's base class `Family`, not of its more specific member `Member`.
template <class Family, class Member, class Statement, class Check>
void ExpectFamilyException(Statement statement, Check check)
{
    try {
        statement();
        ADD_FAILURE() << "no exception";
    } catch (const Member&) {
        ADD_FAILURE() << "a more specific member of the family";
    } catch (const Family& failure) {
        check(failure);
    }
}
