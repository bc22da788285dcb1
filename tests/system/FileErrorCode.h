// For File tests: the Windows error of the exception of type E that a
// statement raised, or 0 when it raised none (another type passes through).
#pragma once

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
