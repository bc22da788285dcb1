// The one instance of a class, between its CreateInstance and DeleteInstance.
// A class T derives from LSingleton<T> and befriends it when its constructor
// or destructor is not public. Creating a second instance, or asking for or
// deleting one that does not exist, fails a check.
#pragma once

#include "base/Assert.h"

template <class T>
class LSingleton {
public:
    static void CreateInstance()
    {
        L_CHECK(s_instance == 0);
        s_instance = new T();
    }
    static T& Instance()
    {
        L_CHECK(s_instance != 0);
        return *s_instance;
    }
    static void DeleteInstance()
    {
        L_CHECK(s_instance != 0);
        DeleteAnyInstance();
    }

protected:
    LSingleton() = default;
    // Deletes the instance if there is one.
    static void DeleteAnyInstance()
    {
        delete s_instance;
        s_instance = nullptr;
    }

private:
    static inline T* s_instance = nullptr;
};
