#include "ui/shown_text.h"

#include <QCoreApplication>

namespace keylark {

QString Shown(const UiText& text) {
    return QString::fromStdString(text.Compose([](const char* context, const char* source) {
        return QCoreApplication::translate(context, source).toStdString();
    }));
}

}  // namespace keylark
