#include <QCoreApplication>
#include <gtest/gtest.h>

// The script tests run scripts in Qt's JavaScript engine, which needs an application object.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
