// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/message_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <utility>

#include "ui/form_building.h"

namespace keylark {
namespace {

using OpenHook = MessageBox::OpenHook;

MessageBox::OpenHook& Hook() {
    static MessageBox::OpenHook hook;
    return hook;
}

// A box that puts itself at the centre of its screen once it knows its size (the dialog's own
// placement over its parent comes first).
class PlacedBox final : public QMessageBox {
  public:
    PlacedBox(Icon icon, const QString& title, const QString& text, QWidget* parent,
              MessageBox::Placement placement)
        : QMessageBox(icon, title, text, QMessageBox::Ok, parent), placement_(placement) {}

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (placement_ != MessageBox::Placement::ScreenCentre || event->spontaneous()) return;
        if (const QScreen* s = screen()) CentreOn(*this, s->geometry());
    }

  private:
    MessageBox::Placement placement_;
};

}  // namespace

// Runs the box, with the test's hook once the box's event loop is going (so the hook sees the
// box as the user would); what exec returns.
int Run(QMessageBox& box) {
    if (Hook()) {
        OpenHook hook = Hook();
        QPointer<QMessageBox> guard(&box);
        QTimer::singleShot(0, &box, [guard, hook] {
            if (guard) hook(*guard);
        });
    }
    return box.exec();
}

void MessageBox::Show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text, Placement placement) {
    PlacedBox box(icon, title, text, parent, placement);
    box.setTextFormat(Qt::PlainText);
    // The button is the program's own "OK", in the Chinese window too (not Qt's translation).
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    Run(box);
}

QMessageBox::StandardButton MessageBox::Ask(QWidget* parent, const QString& title,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton byDefault,
                                            QMessageBox::StandardButton escape) {
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(byDefault);
    box.setEscapeButton(escape);
    const int answer = Run(box);
    return buttons.testFlag(static_cast<QMessageBox::StandardButton>(answer))
               ? static_cast<QMessageBox::StandardButton>(answer)
               : escape;
}

void MessageBox::ShowBeside(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                            const QString& text) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    if (Hook()) {
        OpenHook hook = Hook();
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(0, box, [guard, hook] {
            if (guard) hook(*guard);
        });
    }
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
