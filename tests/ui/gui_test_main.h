// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// main() for the window's QTest programs. Without a display (and with no platform chosen) the
// tests run on Qt's offscreen platform instead of aborting.

#include <QApplication>
#include <QTest>
#include <cstdlib>

#define KEYLARK_GUI_TEST_MAIN(TestClass)                      \
    int main(int argc, char* argv[]) {                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && \
            qEnvironmentVariableIsEmpty("DISPLAY") &&         \
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) { \
            qputenv("QT_QPA_PLATFORM", "offscreen");          \
        }                                                     \
        QApplication app(argc, argv);                         \
        TestClass test;                                       \
        QTEST_SET_MAIN_SOURCE_PATH                            \
        return QTest::qExec(&test, argc, argv);               \
    }
