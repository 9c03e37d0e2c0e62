// Entry of every Windows test executable: the GUI thread joins a
// single-threaded apartment first, and views get their control as in the
// program itself.
#include "engine-control/engine_factory.h"

#include <gtest/gtest.h>

#include <ole2.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    OleInitialize(nullptr);
    UsePageEngineForViews();
    const int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
