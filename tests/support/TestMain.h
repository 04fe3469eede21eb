#pragma once

#include "app/AppLook.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN with the program's look (fonts, resources, translations).
#define XIULAN_TEST_MAIN(TestClass)                                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        AppLook::apply(app);                                                                       \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
