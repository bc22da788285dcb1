// A reference-counted object that reports its destruction.
#pragma once

#include "base/LObject.h"

struct CountedObject : LRefObject {
    explicit CountedObject(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedObject() override { ++*m_destroyed; }
    int* m_destroyed;
};
