// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace keylark {

// Paints some widgets at most once a frame while a stream of changes arrives (a received
// message, thousands of lines a second): between frames their painting is held, and each
// frame paints them as they stand. Outside such a stream they paint as usual.
class FramePainter : public QObject {
  public:
    explicit FramePainter(std::vector<QWidget*> widgets, int frameMs = 16,
                          QObject* parent = nullptr);

    // A change is about to be made: its painting waits for the next frame.
    void Changing();
    // The stream has ended: what is held is painted, and painting goes on as usual.
    void Settle();
    bool Holding() const { return holding_; }

  private:
    void Release(bool paintNow);

    std::vector<QPointer<QWidget>> widgets_;
    QTimer frame_;
    bool holding_ = false;
};

}  // namespace keylark
