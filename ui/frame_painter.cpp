// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/frame_painter.h"

namespace keylark {

FramePainter::FramePainter(std::vector<QWidget*> widgets, int frameMs, QObject* parent)
    : QObject(parent) {
    for (QWidget* w : widgets) widgets_.emplace_back(w);
    frame_.setSingleShot(true);
    frame_.setInterval(frameMs);
    frame_.setTimerType(Qt::PreciseTimer);
    connect(&frame_, &QTimer::timeout, this, [this] { Release(true); });
}

void FramePainter::Changing() {
    if (holding_) return;
    holding_ = true;
    for (QWidget* w : widgets_) {
        if (w) w->setUpdatesEnabled(false);
    }
    frame_.start();
}

void FramePainter::Settle() {
    frame_.stop();
    if (holding_) Release(false);
}

void FramePainter::Release(bool paintNow) {
    holding_ = false;
    for (QWidget* w : widgets_) {
        if (!w) continue;
        w->setUpdatesEnabled(true);  // schedules the paint of what changed meanwhile
        // The frame's paint is made now, before the next change holds painting again.
        if (paintNow && w->isVisible()) w->repaint();
    }
}

}  // namespace keylark
