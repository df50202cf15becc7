#pragma once
// One offscreen QApplication for the whole test program.

#include <gtest/gtest.h>

#include <QApplication>

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_synctool_app";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: the offscreen platform does not free its screen
        // objects when the application is deleted.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
};
