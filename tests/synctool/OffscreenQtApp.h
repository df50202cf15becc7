#pragma once
// One offscreen QApplication for the whole test program, named after the program.

#include <gtest/gtest.h>

#include <QApplication>

#include <string>

class QtEnvironment : public ::testing::Environment {
public:
    explicit QtEnvironment(const char* programName) : programName_(programName) {}

    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static std::string name = programName_;
        static char* argv[] = {name.data(), nullptr};
        // Kept to the end of the process: the offscreen platform does not free its screen
        // objects when the application is deleted.
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }

private:
    const char* programName_;
};
