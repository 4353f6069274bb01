// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace keylark {
namespace {

MessageBox::OpenHook& Hook() {
    static MessageBox::OpenHook hook;
    return hook;
}

}  // namespace

void MessageBox::Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // The button is the program's own "OK", in the Chinese window too (not Qt's translation).
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (Hook()) {
        // Runs once the box's event loop is going, so the hook sees the box as the user would.
        OpenHook hook = Hook();
        QPointer<QMessageBox> guard(&box);
        QTimer::singleShot(0, &box, [guard, hook] {
            if (guard) hook(*guard);
        });
    }
    box.exec();
}

void MessageBox::ShowError(QWidget* parent, const QString& message) {
    Show(parent, QMessageBox::Critical, ApplicationTitle(), ErrorText(message));
}

void MessageBox::SetOpenHook(OpenHook hook) {
    Hook() = std::move(hook);
}

QString MessageBox::ApplicationTitle() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString MessageBox::ErrorText(const QString& message) {
    if (message.isEmpty()) return message;
    // The last character as a code point, so a closing Chinese character (or any other past
    // U+002E) gets its full stop, while "." or a blank at the end is left alone.
    const QList<uint> points = message.right(2).toUcs4();
    if (!points.isEmpty() && points.back() > U'.') return message + QLatin1Char('.');
    return message;
}

}  // namespace keylark
