// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace keylark {

// Every message box of the main window goes through here: the error box, the About box and the
// sample-rate message. A test installs a hook that receives each box once it is open (inside the
// box's own event loop) and closes it itself, so no test waits for a person.
class MessageBox {
  public:
    using OpenHook = std::function<void(QMessageBox& box)>;

    // Where a box comes: over its parent window, or at the centre of the screen.
    enum class Placement { OverParent, ScreenCentre };

    // Shows a modal box with one OK button and returns when it has been closed.
    static void Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                     const QString& text, Placement placement = Placement::OverParent);

    // A question with the given standard buttons (Qt's own texts, in the window's language);
    // returns the button that closed it, `escape` when the box was closed otherwise.
    static QMessageBox::StandardButton Ask(QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton byDefault,
                                           QMessageBox::StandardButton escape);

    // Shows a box with one OK button that does not hold its caller: the window goes on (and
    // so does keying) while it is open. The hook sees it once it is shown.
    static void ShowBeside(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                           const QString& text);

    // The error box: error icon, the application's title, and a closing full stop added when
    // the message ends in a character that sorts after the full stop.
    static void ShowError(QWidget* parent, const QString& message);

    // Installs (or, with an empty hook, removes) the hook for every box opened from now on.
    static void SetOpenHook(OpenHook hook);

    // The application's title: the program file's name without its extension.
    static QString ApplicationTitle();

    // The error box's text for a failure's message.
    static QString ErrorText(const QString& message);
};

}  // namespace keylark
