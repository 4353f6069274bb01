#pragma once

// What both windows are built from: their font and the placing of a control.

#include <QFont>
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

}  // namespace keylark
