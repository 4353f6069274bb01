// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Every text of every window in the language chosen at start (KEYLARK_TEST_LANGUAGE: en or
// zh), as the program installs it: the three windows, their menus, tooltips and accessible names,
// the texts the windows write while they work, the message boxes, the About box, the export
// dialog and the print dialog. English windows hold no Chinese character; Chinese windows no
// English word beyond the program's own English texts. And no caption is cut off (run at
// QT_SCALE_FACTOR 1, 1.5 and 2).

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

#include "app/language.h"
#include "practice/print_practice_text.h"
#include "tests/ui/gui_test_main.h"
#include "tests/ui/two_windows.h"
#include "training/unit3.h"
#include "ui/audio_export.h"
#include "ui/message_box.h"

using namespace keylark;

namespace {

bool English() {
    return qEnvironmentVariable("KEYLARK_TEST_LANGUAGE") == QLatin1String("en");
}

// A text a user reads, with where it was read.
struct Seen {
    QString where;
    QString text;
    bool data = false;  // carries characters, names or paths that are no text of the program
};

QString Plain(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// The words of the Chinese windows that are English by design: the product, the switch's "On"
// and "Off", the boxes' "OK", the sample-rate hint and message, "Division by zero", units and
// names (IP, Hz, wpm, Koch, CSV, the file types, the radio amateurs' QSO and QTH), the
// generators' "aoa", and the key names and printer names of Qt's own dialogs.
const QStringList& EnglishOfTheChineseWindows() {
    static const QStringList words = {
        "Keylark", "On",   "Off",      "OK",   "Sampling", "frequency", "to",   "Sample", "rate",
        "too",     "Low",  "Division", "by",   "zero",     "IP",        "Hz",   "wpm",    "Koch",
        "CSV",     "csv",  "aoa",      "WAV",  "wav",      "FLAC",      "flac", "Ogg",    "ogg",
        "Vorbis",  "Opus", "opus",     "Ctrl", "Shift",    "Alt",       "Del",  "Ins",    "PDF",
        "CUPS",    "pdf",  "QSO",      "QTH",  "txt"};
    return words;
}

QStringList Offending(const Seen& seen) {
    QStringList found;
    QString text = seen.text;
    if (English()) {
        static const QRegularExpression cjk(
            QStringLiteral("[\\x{3000}-\\x{303f}\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]+"));
        for (auto it = cjk.globalMatch(text); it.hasNext();) found << it.next().captured();
    } else {
        if (seen.data) return found;
        // What a message quotes is the user's (a field's text, a host, a file).
        static const QRegularExpression quoted(QString::fromUtf8("'[^']*'|\"[^\"]*\"|“[^”]*”"));
        text.remove(quoted);
        static const QRegularExpression codePoint(QStringLiteral("U\\+[0-9A-F]{4,6}"));
        text.remove(codePoint);
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            if (!EnglishOfTheChineseWindows().contains(w)) found << w;
        }
    }
    return found;
}

void ReadMenu(const QString& where, QMenu* menu, QList<Seen>& seen) {
    seen.append({where + " menu", menu->title()});
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        seen.append({where + " menu item " + a->objectName(), a->text()});
        if (a->menu()) ReadMenu(where, a->menu(), seen);
    }
}

// Every text of a window and its controls.
void ReadWindow(QWidget* window, QList<Seen>& seen) {
    const QString name = window->objectName();
    seen.append({name + " title", window->windowTitle()});
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        const QString where =
            name + "/" + w->objectName() + " (" + w->metaObject()->className() + ")";
        seen.append({where + " accessible name", w->accessibleName()});
        seen.append({where + " accessible description", w->accessibleDescription()});
        seen.append({where + " tooltip", w->toolTip()});
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // The characters of a round's source.
            seen.append({where, Plain(l->text()), w->objectName() == QLatin1String("Label4")});
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w)) seen.append({where, b->text()});
        if (auto* g = qobject_cast<QGroupBox*>(w)) seen.append({where, g->title()});
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            seen.append({where, e->text(), !e->isReadOnly()});  // what the user typed
            seen.append({where + " placeholder", e->placeholderText()});
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            // A file dialog's folders are names of the file system.
            const bool folders = c->objectName() == QLatin1String("lookInCombo");
            for (int i = 0; i < c->count(); ++i) {
                seen.append({where + " item", c->itemText(i), folders});
            }
        }
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) seen.append({where, list->item(i)->text()});
        }
        if (auto* t = qobject_cast<QTextEdit*>(w)) seen.append({where, t->toPlainText()});
        if (auto* menuBar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : menuBar->actions()) {
                seen.append({name + " menu bar " + a->objectName(), a->text()});
                if (a->menu()) ReadMenu(name, a->menu(), seen);
            }
        }
    }
}

// A caption that its control cannot show whole: the room the control has for its text against
// the width and height the text needs in the control's font.
QString Clipped(QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    const auto tooNarrow = [&](const QString& text, int room) -> QString {
        const int needed = fm.horizontalAdvance(text);
        if (text.isEmpty() || needed <= room) return {};
        return QStringLiteral("%1 %2 \"%3\": needs %4 px, has %5 px")
            .arg(w->window()->objectName(), w->objectName(), text)
            .arg(needed)
            .arg(room);
    };
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap()) return {};
        const QSize hint = l->sizeHint();
        if (hint.width() > l->width() || hint.height() > l->height()) {
            return QStringLiteral("%1 %2 \"%3\": needs %4 x %5 px, has %6 x %7 px")
                .arg(w->window()->objectName(), w->objectName(), l->text())
                .arg(hint.width())
                .arg(hint.height())
                .arg(l->width())
                .arg(l->height());
        }
        return {};
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        QStyleOptionButton option;
        option.initFrom(b);
        const QStyle::SubElement element = qobject_cast<QCheckBox*>(w)
                                               ? QStyle::SE_CheckBoxContents
                                               : QStyle::SE_RadioButtonContents;
        const QRect contents = b->style()->subElementRect(element, &option, b);
        return tooNarrow(b->text(), contents.width() - 2);
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
        const int margin = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        return tooNarrow(b->text(), b->width() - icon - margin);
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) return tooNarrow(g->title(), g->width() - 16);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // The displays that the windows write (counts, progress).
        if (!e->isReadOnly() && !e->objectName().startsWith(QLatin1String("Edit6"))) return {};
        return tooNarrow(e->text(), e->contentsRect().width() - 4);
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i) {
            const QString cut = tooNarrow(c->itemText(i), c->width() - 28);
            if (!cut.isEmpty()) return cut;
        }
    }
    return {};
}

}  // namespace

class WindowTextsTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyTextIsInTheChosenLanguage();
    void noCaptionIsCutOff();

  private:
    void ReadEverything(QList<Seen>& seen);

    std::unique_ptr<testing::TwoWindows> windows_;
    // Nothing kept: the tests write no history.
    HistoryStore history_{{"", true}};
    std::unique_ptr<TForm3> form3_;
};

void WindowTextsTest::initTestCase() {
    QVERIFY2(InstallTranslations(English() ? Language::English : Language::Chinese),
             "the translation is built into the program");
}

void WindowTextsTest::init() {
    windows_ = std::make_unique<testing::TwoWindows>();
    form3_ = std::make_unique<TForm3>(windows_->session, history_);
    windows_->form1.show();
    windows_->form2.show();
    form3_->show();
    QVERIFY(QTest::qWaitForWindowExposed(&windows_->form1));
    QVERIFY(QTest::qWaitForWindowExposed(&windows_->form2));
    QVERIFY(QTest::qWaitForWindowExposed(form3_.get()));
}

void WindowTextsTest::cleanup() {
    MessageBox::SetOpenHook({});
    form3_.reset();
    windows_.reset();
}

void WindowTextsTest::ReadEverything(QList<Seen>& seen) {
    TForm1& form1 = windows_->form1;
    TForm2& form2 = windows_->form2;
    // What the windows write while they work: the count of a text, each source's characters.
    form1.Memo1->SetText(U"cq de");
    QTRY_VERIFY(!form1.Edit5->text().trimmed().isEmpty());
    for (int i = 0; i < form3_->ComboBox1->count(); ++i) {
        form3_->ComboBox1->setCurrentIndex(i);
        ReadWindow(form3_.get(), seen);
    }
    ReadWindow(&form1, seen);
    ReadWindow(&form2, seen);
    // The result of a round as the copy window shows it.
    const std::vector<AlignedChar> alignment = AlignCopy(U"kmkmk mkkmm", U"kmkk mkkmmm");
    const QString result = Plain(AlignmentHtml(alignment, ScoreCopy(alignment), true));
    seen.append({"Form3 result", result.section(QLatin1Char('\n'), 3), false});  // below the rows
    seen.append({"Form3 result rows", result.section(QLatin1Char('\n'), 0, 2), true});

    // The boxes: About, a field's error in the main window, a port's error in the network
    // window, a send refused for its text.
    MessageBox::SetOpenHook([&seen](QMessageBox& box) {
        seen.append({"box title", box.windowTitle(), true});  // the program file's name
        seen.append({"box", box.text()});
        for (QAbstractButton* b : box.buttons()) seen.append({"box button", b->text()});
        box.done(QMessageBox::Ok);
    });
    form1.AboutKeylark1->trigger();
    form1.Edit1->setText(QString());
    form1.Edit1->setText(QStringLiteral("750"));
    form2.Edit5->setText(QStringLiteral("abc"));
    form2.BitBtn2->click();
    form2.Edit5->setText(QStringLiteral("1001"));
    form2.Memo1->setPlainText(QString::fromUtf8("€"));
    form2.BitBtn2->click();
    MessageBox::SetOpenHook([](QMessageBox& box) { box.done(QMessageBox::Ok); });

    // The export dialog and the print dialog, Qt's own texts in them too.
    bool exportRead = false;
    AudioExport::SetFileDialogHook([&](QFileDialog& dialog) {
        ReadWindow(&dialog, seen);
        exportRead = true;
        dialog.reject();
    });
    form1.ExportAudio1->trigger();
    AudioExport::SetFileDialogHook({});
    bool printRead = false;
    SetPrintDialogOpenHook([&](QPrintDialog& dialog) {
        ReadWindow(&dialog, seen);
        printRead = true;
        dialog.reject();
    });
    form1.Print1->trigger();
    SetPrintDialogOpenHook({});
    QVERIFY(exportRead);
    QVERIFY(printRead);
}

void WindowTextsTest::everyTextIsInTheChosenLanguage() {
    QList<Seen> seen;
    ReadEverything(seen);
    if (QTest::currentTestFailed()) return;
    QStringList wrong;
    int texts = 0;
    for (const Seen& s : seen) {
        if (s.text.trimmed().isEmpty()) continue;
        ++texts;
        const QStringList found = Offending(s);
        if (!found.isEmpty()) {
            wrong << QStringLiteral("%1: \"%2\" (%3)").arg(s.where, s.text, found.join(", "));
        }
    }
    qInfo() << texts << "texts read";
    QVERIFY(texts > 150);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    // Some of them, as the translation has them, so that a window left untranslated as a whole
    // cannot pass.
    const auto has = [&seen](const QString& text) {
        for (const Seen& s : seen) {
            if (s.text == text) return true;
        }
        return false;
    };
    const QStringList expected =
        English() ? QStringList{"Run", "Network link", "Copy practice", "Receiver port"}
                  : QStringList{QString::fromUtf8("运行"), QString::fromUtf8("网络连通"),
                                QString::fromUtf8("抄收练习"), QString::fromUtf8("接收器端口")};
    for (const QString& text : expected) QVERIFY2(has(text), qPrintable(text));
}

void WindowTextsTest::noCaptionIsCutOff() {
    TForm1& form1 = windows_->form1;
    form1.Memo1->SetText(QString(9999, QLatin1Char('e')).toStdU32String());
    QTRY_VERIFY(!form1.Edit5->text().trimmed().isEmpty());
    // The position as a step writes it.
    form1.Button1->click();
    QTRY_VERIFY(!form1.Edit6->text().trimmed().isEmpty());
    QStringList cut;
    for (QWidget* window :
         std::initializer_list<QWidget*>{&form1, &windows_->form2, form3_.get()}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window)) continue;
            const QString clipped = Clipped(w);
            if (!clipped.isEmpty()) cut << clipped;
        }
    }
    form1.Button9->click();
    qInfo() << "scale" << qgetenv("QT_SCALE_FACTOR") << "font"
            << QFontInfo(form1.Button1->font()).family();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

KEYLARK_GUI_TEST_MAIN(WindowTextsTest)
#include "window_texts_test.moc"
