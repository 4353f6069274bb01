// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What the windows are built from: their font, the placing of a control and of the window, the
// controls they are made of, and the Enter key on a button.

#include <QAbstractButton>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QShowEvent>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "ui/colours.h"

namespace keylark {

// Simsun first, as on the desktop the windows were drawn for; then the CJK families of Linux
// desktops (each package that the Debian package may bring has one), and last the desktop's
// sans face, so that Latin text never falls back to a serif one.
inline QFont WindowFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Simsun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("Droid Sans Fallback"),
                      QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// Fits a caption label to its text once the controls beside it are in place: it grows to the
// height of its text (a CJK font's lines are taller than those the places were measured for),
// and where its text would run under the control to its right, its font is made smaller a pixel
// at a time (down to 9 px), so that no caption is cut off.
inline void FitCaption(QLabel* label) {
    const auto room = [label] {
        const int top = label->y();
        const int bottom = top + std::max(label->height(), label->sizeHint().height());
        int right = std::numeric_limits<int>::max();
        for (QObject* child : label->parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w == label || w->isWindow() || w->x() <= label->x()) continue;
            if (w->y() < bottom && w->y() + w->height() > top) right = std::min(right, w->x());
        }
        return right - label->x() - 1;
    };
    QFont font = label->font();
    while (label->sizeHint().width() > room() && font.pixelSize() > 9) {
        font.setPixelSize(font.pixelSize() - 1);
        label->setFont(font);
    }
    label->resize(std::min(std::max(label->width(), label->sizeHint().width()), room()),
                  std::max(label->height(), label->sizeHint().height()));
}

// Fits a button's caption (a push button, a check box, a radio button) to its control: where the
// text would be cut off, its font is made smaller a pixel at a time (down to 9 px). The windows'
// Chinese captions fit as they stand; a translation may be longer.
inline void FitButtonCaption(QAbstractButton* button) {
    const auto fits = [button] {
        if (qobject_cast<QPushButton*>(button)) {
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const int margin =
                2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            return button->fontMetrics().horizontalAdvance(button->text()) + icon + margin <=
                   button->width();
        }
        return button->sizeHint().width() <= button->width();
    };
    QFont font = button->font();
    while (!fits() && font.pixelSize() > 9) {
        font.setPixelSize(font.pixelSize() - 1);
        button->setFont(font);
    }
}

// Names a control and puts it at its place in its parent [px].
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A group box with its caption, at its place.
inline QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
    return Place(new QGroupBox(caption, parent), name, left, top, width, height);
}

// A caption label at its place, its text at the top left.
inline QLabel* Caption(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       int width, int height = 13) {
    auto* label = Place(new QLabel(caption, parent), name, left, top, width, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A push button at its place. None is a default button by itself (Enter: ClickedByEnter).
inline QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int left,
                           int top, int width = 75, int height = 25) {
    auto* button = Place(new QPushButton(caption, parent), name, left, top, width, height);
    button->setAutoDefault(false);
    return button;
}

// An edit field at its place holding `text` (UTF-8), at most `maxLength` characters when that is
// above 0.
inline QLineEdit* Field(QWidget* parent, const char* name, const char* text, int left, int top,
                        int width, int height, int maxLength = 0) {
    auto* edit =
        Place(new QLineEdit(QString::fromUtf8(text), parent), name, left, top, width, height);
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

// A read-only display at its place, in the program's own colours (as the main window's displays
// have: the desktop's text colour, a light one say, would not be readable on the green), named
// for a screen reader.
inline QLineEdit* Display(QWidget* parent, const char* name, const QString& accessibleName,
                          int left, int top, int width) {
    auto* edit = Place(new QLineEdit(parent), name, left, top, width, 24);
    edit->setReadOnly(true);
    SetProgramColours(edit, ToQColor(Colour::Black), ToQColor(Colour::MoneyGreen));
    edit->setAccessibleName(accessibleName);
    return edit;
}

// A field named after its caption label without the colon (half or full width); the label
// becomes its buddy, so that a screen reader sees which label belongs to which field.
inline void NameByCaption(QWidget* field, QLabel* label) {
    label->setBuddy(field);
    field->setAccessibleName(
        label->text().remove(QLatin1Char(':')).remove(QChar(0xFF1A)).trimmed());
}

// Puts a window's frame at the centre of `area` (the desktop, another window's frame).
inline void CentreOn(QWidget& window, const QRect& area) {
    const QRect frame = window.frameGeometry();
    window.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

// A window that the program shows (not the window system, as on a return from the task bar) is
// centred on `on` the first time; after that it stays where the user leaves it. From the
// window's showEvent; `placed` is the window's own.
inline void CentreAtFirstShow(QWidget& window, const QShowEvent& event, bool& placed,
                              const QWidget& on) {
    if (placed || event.spontaneous()) return;
    placed = true;
    CentreOn(window, on.frameGeometry());
}

inline bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Enter (the main key or the keypad's, with no modifier) on a focused button clicks it, as Space
// does; no button of the windows is a default button by itself. True when the key was a button's
// Enter and is used up.
inline bool ClickedByEnter(QObject* watched, const QKeyEvent& key) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !IsEnter(key.key()) ||
        (key.modifiers() != Qt::NoModifier && key.modifiers() != Qt::KeypadModifier)) {
        return false;
    }
    if (!key.isAutoRepeat() && button->isEnabled()) button->click();
    return true;
}

}  // namespace keylark
