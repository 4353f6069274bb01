// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/colours.h"

#include <QGuiApplication>
#include <QPalette>
#include <initializer_list>

namespace keylark {

// Turns the program's colour names into Qt colours and puts whole colour sets on widgets. Two of
// the names are looked up in the application's palette at each call, so a colour converted earlier
// does not follow a later change of theme; the others are constants. SetProgramColours overrides a
// widget's palette and SetDesktopColours drops that override.
QColor ToQColor(Colour colour) {
    switch (colour) {
        case Colour::ButtonFace:
            return QGuiApplication::palette().color(QPalette::Button);
        case Colour::WindowText:
            return QGuiApplication::palette().color(QPalette::Text);
        case Colour::Red:
            return QColor(255, 0, 0);
        case Colour::Cream:
            return QColor(255, 251, 240);
        case Colour::Black:
            return QColor(0, 0, 0);
        case Colour::White:
            return QColor(255, 255, 255);
        case Colour::Gray:
            return QColor(128, 128, 128);
        case Colour::MoneyGreen:
            return QColor(192, 220, 192);
    }
    return QColor();
}

QColor ProgramTextBackground() {
    return QColor(255, 255, 255);
}

void SetProgramColours(QWidget* widget, const QColor& text, const QColor& background) {
    // This is a copy: roles not set below keep the widget's present colours, and the widget
    // changes only at setPalette.
    QPalette p = widget->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Widgets draw their text with different roles (an edit field with Text, a label with
        // WindowText, a button with ButtonText), so all three are set.
        for (const QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
            p.setColor(group, role, text);
        }
        for (const QPalette::ColorRole role :
             {QPalette::Base, QPalette::Window, QPalette::AlternateBase}) {
            p.setColor(group, role, background);
        }
        p.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
        p.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
    }
    widget->setPalette(p);
}

void SetDesktopColours(QWidget* widget) {
    // A default-constructed palette sets no role itself, so the widget inherits every colour
    // again.
    widget->setPalette(QPalette());
}

}  // namespace keylark
