// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The windows under a fontconfig set-up of the test's own (FONTCONFIG_FILE): the window font is
// the family KEYLARK_EXPECT_FAMILY, Latin text included, and no caption is clipped: each
// caption's ink as the window draws it, siblings on top, is the ink of the same text drawn with
// room to spare.

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "tests/ui/gui_test_main.h"
#include "tests/ui/two_windows.h"

using namespace keylark;

namespace {

// Pixels that differ between two images of one size.
int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

// The pixels that `text` inks in `font`, drawn on a canvas with room on every side.
int FreeInk(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const QRect box = metrics.boundingRect(text).adjusted(-20, -20, 20, 20);
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QImage blank = image;
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(-box.left(), -box.top(), text);
    painter.end();
    return Differing(image, blank);
}

// A caption as the window shows it: its text and how to take it away for a moment.
struct Caption {
    QWidget* widget;
    QString text;
    std::function<void(const QString&)> set;
};

QList<Caption> Captions(QWidget* window) {
    QList<Caption> captions;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            captions.push_back({l, l->text(), [l](const QString& t) { l->setText(t); }});
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            captions.push_back({b, b->text(), [b](const QString& t) { b->setText(t); }});
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            captions.push_back({g, g->title(), [g](const QString& t) { g->setTitle(t); }});
        }
    }
    captions.removeIf([](const Caption& c) { return c.text.trimmed().isEmpty(); });
    return captions;
}

// The captions of `window` that show less than all their ink; on a push button, whose face is
// shaded, less than 92 % (a faint edge pixel of a glyph can match the shade there).
QStringList ClippedCaptions(QWidget* window) {
    QStringList clipped;
    for (const Caption& c : Captions(window)) {
        QWidget* parent = c.widget->parentWidget();
        const QRect place = c.widget->geometry();
        const QImage shown = parent->grab(place).toImage();
        c.set(QString());
        const QImage without = parent->grab(place).toImage();
        c.set(c.text);
        const int ink = Differing(shown, without);
        const int free = FreeInk(c.text, c.widget->font());
        const bool shaded = qobject_cast<QPushButton*>(c.widget) != nullptr;
        if (ink < (shaded ? 0.92 * free : free - 1)) {
            clipped << QStringLiteral("%1 \"%2\" %3 of %4 px")
                           .arg(c.widget->objectName(), c.text)
                           .arg(ink)
                           .arg(free);
        }
    }
    return clipped;
}

}  // namespace

class WindowFontsTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void windowFontIsTheDesktopsCjkFamily();
    void noCaptionIsClipped();

  private:
    std::unique_ptr<testing::TwoWindows> windows_;
};

void WindowFontsTest::init() {
    windows_ = std::make_unique<testing::TwoWindows>();
    windows_->form1.show();
    windows_->form2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows_->form2));
}

void WindowFontsTest::cleanup() {
    windows_.reset();
}

void WindowFontsTest::windowFontIsTheDesktopsCjkFamily() {
    const QString expected = qEnvironmentVariable("KEYLARK_EXPECT_FAMILY");
    QVERIFY2(!expected.isEmpty(), "KEYLARK_EXPECT_FAMILY names the family the set-up gives");
    qInfo() << "families installed:" << QFontDatabase::families();
    // The practice text, a field, the network window's message box and a caption: Chinese and
    // Latin text in the one sans family.
    for (QWidget* w : std::initializer_list<QWidget*>{windows_->form1.Memo1, windows_->form1.Edit1,
                                                      windows_->form1.Label1, windows_->form2.Memo1,
                                                      windows_->form2.Edit4}) {
        const QFontInfo info(w->font());
        QVERIFY2(info.family() == expected,
                 qPrintable(w->objectName() + QStringLiteral(": ") + info.family()));
        QVERIFY(QFontMetrics(w->font()).inFont(QChar(u'速')));
    }
}

void WindowFontsTest::noCaptionIsClipped() {
    for (QWidget* window :
         {static_cast<QWidget*>(&windows_->form1), static_cast<QWidget*>(&windows_->form2)}) {
        QVERIFY(Captions(window).size() > 5);
        const QStringList clipped = ClippedCaptions(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }
}

KEYLARK_GUI_TEST_MAIN(WindowFontsTest)
#include "window_fonts_test.moc"
