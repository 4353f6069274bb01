// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The texts whose colours the program sets stay readable under the desktop's palette, light or
// dark: each is measured on the pixels the window draws, its text against its background, for
// 4.5:1 or more. The program runs with the palette named by KEYLARK_EXPECT_PALETTE (ctest runs
// it under the plain light palette and under qt6ct's "darker" scheme).

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "tests/ui/gui_test_main.h"
#include "tests/ui/two_windows.h"
#include "training/unit3.h"

using namespace keylark;

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double Luminance(QRgb rgb) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measured {
    QRgb background = 0;  // the commonest colour
    QRgb text = 0;        // the colour that stands out from it most (a glyph's full stroke)
    double ratio = 1;
};

Measured Measure(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    }
    Measured m;
    int most = 0;
    for (const auto& [rgb, n] : counts) {
        if (n > most) most = n, m.background = rgb;
    }
    m.text = m.background;
    for (const auto& [rgb, n] : counts) {
        if (Contrast(rgb, m.background) > m.ratio)
            m.ratio = Contrast(rgb, m.background), m.text = rgb;
    }
    return m;
}

// The widget as drawn, less a frame of `inset` pixels.
QImage Drawn(QWidget* widget, int inset) {
    const QImage image = widget->grab().toImage();
    return image.copy(image.rect().adjusted(inset, inset, -inset, -inset));
}

}  // namespace

class PaletteContrastTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void paletteIsTheOneAskedFor();
    void programColouredTextsAreReadable();
    void copyPracticeResultIsReadable();

  private:
    // Checks one drawn text; `what` names it in a failure.
    void ExpectReadable(const char* what, const QImage& image);

    std::unique_ptr<testing::TwoWindows> windows_;
};

void PaletteContrastTest::init() {
    windows_ = std::make_unique<testing::TwoWindows>();
    windows_->form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows_->form1));
}

void PaletteContrastTest::cleanup() {
    windows_.reset();
}

void PaletteContrastTest::paletteIsTheOneAskedFor() {
    // Without the palette it names, the test would measure nothing new.
    const QString asked = qEnvironmentVariable("KEYLARK_EXPECT_PALETTE");
    QVERIFY2(asked == "dark" || asked == "light", "KEYLARK_EXPECT_PALETTE=dark|light");
    const QColor window = windows_->form1.palette().color(QPalette::Window);
    const QColor text = windows_->form1.palette().color(QPalette::WindowText);
    qInfo() << "window" << window.name() << "text" << text.name();
    QCOMPARE(window.lightness() < 128, asked == "dark");
    QCOMPARE(text.lightness() > 128, asked == "dark");
}

void PaletteContrastTest::ExpectReadable(const char* what, const QImage& image) {
    const Measured m = Measure(image);
    const QString found =
        QStringLiteral("%1: text %2 on %3, %4:1")
            .arg(QString::fromUtf8(what), QColor(m.text).name(), QColor(m.background).name())
            .arg(m.ratio, 0, 'f', 2);
    qInfo().noquote() << found;
    QVERIFY2(m.ratio >= 4.5, qPrintable(found));
}

void PaletteContrastTest::programColouredTextsAreReadable() {
    TForm1& f = windows_->form1;
    TForm2& form2 = windows_->form2;
    f.Memo1->setFocus();
    QTest::keyClicks(f.Memo1, "eeeeeeeeee");
    f.Memo1->SetCursorOffset(0);
    ExpectReadable("practice text before the first run", Drawn(f.Memo1->viewport(), 0));

    // Keying: the program colours the practice text, the character display and the counts.
    f.Edit2->setText(QStringLiteral("30"));
    // The displays follow what is heard: the pause comes once the first character is heard,
    // and what the window shows then stays as it is.
    QTest::mouseClick(f.Button1, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.Panel2->text(), QStringLiteral("e"), 10000);
    QTest::mouseClick(f.Button4, Qt::LeftButton);
    QVERIFY(!f.Sequencer().Running);
    QTRY_VERIFY(f.Edit1->isEnabled());  // the pause's own display change, after the heard ones
    QCOMPARE(f.Memo1->FontColour(), Colour::Black);
    QVERIFY(!f.Edit5->text().isEmpty() && !f.Edit6->text().isEmpty());
    QCOMPARE(f.Panel2->text(), "e");

    ExpectReadable("practice text while keying", Drawn(f.Memo1->viewport(), 0));
    ExpectReadable("character count (Edit5)", Drawn(f.Edit5, 3));
    ExpectReadable("position (Edit6)", Drawn(f.Edit6, 3));
    ExpectReadable("character display (Panel2)", Drawn(f.Panel2, 3));

    // The selection in the practice text: the first line's box, selected.
    f.Memo1->selectAll();
    const QRect first = f.Memo1->CursorRectAt(0);
    const QRect end = f.Memo1->CursorRectAt(10);
    const QImage selected = f.Memo1->viewport()->grab().toImage().copy(
        QRect(QPoint(first.left() + 1, first.top()), QPoint(end.left() - 1, end.bottom())));
    ExpectReadable("selected practice text", selected);

    // The network window's local address.
    form2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form2));
    ExpectReadable("local address (network window)", Drawn(form2.Label5, 0));
}

void PaletteContrastTest::copyPracticeResultIsReadable() {
    // A round of the copy practice stopped in its second group, copied with a substitution, an
    // omission and an insertion, so that its result shows every colour the alignment has.
    TForm1& f = windows_->form1;
    f.Edit2->setText(QStringLiteral("40"));
    HistoryStore history({"", true});  // nothing kept
    TForm3 form3(windows_->session, history);
    f.Copy1->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(&form3));
    QTest::mouseClick(form3.Button1, Qt::LeftButton);
    // "已发：8 · 0:02 / 1:00"
    const QRegularExpression keyed(QString::fromUtf8("已发：(\\d+) · "));
    QTRY_VERIFY_WITH_TIMEOUT(keyed.match(form3.Edit1->text()).captured(1).toInt() >= 8, 20000);
    ExpectReadable("copy practice progress (Edit1)", Drawn(form3.Edit1, 3));
    QTest::mouseClick(form3.Button2, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form3.WaitingForCopy(), 5000);
    ExpectReadable("copy practice waiting for the copy (Edit1)", Drawn(form3.Edit1, 3));
    const QString sent = QString::fromStdU32String(form3.Round().Groups()).left(5);
    const QString wrong = sent[0] == QLatin1Char('k') ? QStringLiteral("m") : QStringLiteral("k");
    // The first group with its first character wrong and its last left out, and a second
    // group of more e's than were keyed after it.
    form3.Memo1->setPlainText(wrong + sent.mid(1, 3) + QStringLiteral(" ") + QString(16, 'e'));
    QTest::mouseClick(form3.Button5, Qt::LeftButton);
    QTRY_VERIFY(!form3.Results().empty());
    const CopyScore& score = form3.Results().back().score;
    QVERIFY(score.substitutions > 0 && score.omissions > 0 && score.insertions > 0);
    ExpectReadable("copy practice accuracy (Edit2)", Drawn(form3.Edit2, 3));

    // The result box: every colour its text is drawn in, against the background drawn.
    const QImage drawn = Drawn(form3.Memo2->viewport(), 0);
    const QRgb background = Measure(drawn).background;
    std::set<QRgb> colours;
    const QTextDocument* document = form3.Memo2->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            colours.insert((format.hasProperty(QTextFormat::ForegroundBrush)
                                ? format.foreground().color()
                                : form3.Memo2->palette().color(QPalette::Text))
                               .rgb() |
                           0xFF000000u);
        }
    }
    QVERIFY2(colours.size() >= 4, "the text and the three marks");
    for (const QRgb colour : colours) {
        const double ratio = Contrast(colour, background);
        const QString found = QStringLiteral("result text %1 on %2, %3:1")
                                  .arg(QColor(colour).name(), QColor(background).name())
                                  .arg(ratio, 0, 'f', 2);
        qInfo().noquote() << found;
        QVERIFY2(ratio >= 4.5, qPrintable(found));
    }
}

KEYLARK_GUI_TEST_MAIN(PaletteContrastTest)
#include "palette_contrast_test.moc"
