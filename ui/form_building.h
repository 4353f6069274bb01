#pragma once

// What the windows are built from: their font, the placing of a control and of the window, and
// the Enter key on a button.

#include <QFont>
#include <QKeyEvent>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace keylark {

// Simsun first; on a machine without it the CJK font that the setup installs.
inline QFont WindowFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Simsun"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixelSize);
    return font;
}

// Names a control and puts it at its place in its parent [px].
template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Puts a window's frame at the centre of `area` (the desktop, another window's frame).
inline void CentreOn(QWidget& window, const QRect& area) {
    const QRect frame = window.frameGeometry();
    window.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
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
