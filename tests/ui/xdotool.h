// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// Input from outside through the X server (xdotool), while the program's event loop runs.

#include <QEventLoop>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace keylark::testing {

// Runs xdotool and lets the window handle events until it has finished.
inline bool Xdo(const QStringList& args) {
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("xdotool"), args);
    loop.exec();
    return p.state() == QProcess::NotRunning && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

inline bool ClickAt(QPoint global) {
    return Xdo({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()),
                "click", "1"});
}

inline bool ClickOn(QWidget* w) {
    return ClickAt(w->mapToGlobal(w->rect().center()));
}

}  // namespace keylark::testing
