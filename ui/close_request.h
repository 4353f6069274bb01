// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <cstdint>

class QWidget;

namespace keylark {

// A window manager's request to close a window is never lost. Qt drops the request when it
// comes while a modal box (the About box, an error box, the print dialog) blocks the window, and
// the program would stay open once the box is answered. Here such a request closes the boxes
// that are open, and the window is closed as soon as none is left.
class CloseRequests : public QObject, public QAbstractNativeEventFilter {
  public:
    // Watches the requests for `window` (a top-level window); on X only.
    explicit CloseRequests(QWidget& window);
    ~CloseRequests() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    // Closes every modal box that is open; true when there was one.
    static bool CloseBoxes();
    void CloseWhenFree();

    QPointer<QWidget> window_;
    bool installed_ = false;
    std::uint32_t protocols_ = 0;     // WM_PROTOCOLS
    std::uint32_t deleteWindow_ = 0;  // WM_DELETE_WINDOW
};

}  // namespace keylark
