#include "ui/colours.h"

#include <QGuiApplication>
#include <QPalette>

namespace keylark {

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

}  // namespace keylark
