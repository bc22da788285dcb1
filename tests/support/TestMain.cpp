// The tests' entry: every machine a test makes has the stand-in models and
// starts its process from the installer's file, as the installer's own
// machines do.
#include <gtest/gtest.h>

#include "StandinModels.h"

int main(int argc, char** argv)
{
    Standins::StandinModels::RegisterModels();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
