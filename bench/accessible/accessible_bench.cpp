// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// The screen reader's benchmark of the practice text box: the box holds a large text and a
// screen reader's questions (Qt's accessible text interface, as the desktop's bridge asks them)
// are timed one by one at offsets spread over the whole text.
//
//   keylark_accessible_bench BYTES CALLS
//
// Prints one line per text and kind of question: text= (paragraph: "paris " words in one
// paragraph; lines: lines of 60 characters) kind= calls= median_us= p90_us= max_us=.
// Kinds: count (characterCount), char, word, line, sentence, paragraph (textAtOffset with that
// boundary), rect (characterRect), point (offsetAtPoint), range (text of 20 units), cursor
// (setCursorPosition, then cursorPosition), edit (a character typed at the offset, then
// characterCount: what the first question after an edit costs).

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "ui/practice_memo.h"

namespace {

std::u32string MakeText(bool lines, long bytes) {
    std::u32string text;
    text.reserve(static_cast<std::size_t>(bytes));
    while (static_cast<long>(text.size()) + 12 <= bytes) {
        text += U"paris ";
        if (lines && text.size() % 61 >= 55) text += U'\n';
    }
    return text;
}

void Report(const char* text, const char* kind, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    std::printf("text=%s kind=%s calls=%zu median_us=%.1f p90_us=%.1f max_us=%.1f\n", text, kind,
                us.size(), us[us.size() / 2], us[us.size() * 9 / 10], us.back());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BYTES CALLS\n", argv[0]);
        return 2;
    }
    const long bytes = std::atol(argv[1]);
    const int calls = std::atoi(argv[2]);
    QApplication app(argc, argv);
    QAccessible::setActive(true);
    keylark::PracticeMemo memo;
    memo.resize(600, 400);
    memo.show();
    QCoreApplication::processEvents();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&memo);
    QAccessibleTextInterface* text = face != nullptr ? face->textInterface() : nullptr;
    if (text == nullptr) {
        std::fprintf(stderr, "the box has no accessible text interface\n");
        return 1;
    }

    for (const bool lines : {false, true}) {
        const char* name = lines ? "lines" : "paragraph";
        memo.SetText(MakeText(lines, bytes));
        std::mt19937 random(7);
        const auto timed = [&](const char* kind, const std::function<void(int)>& ask) {
            std::vector<double> us;
            for (int k = 0; k < calls; ++k) {
                const int count = text->characterCount();
                const int offset = std::uniform_int_distribution<int>(0, count - 1)(random);
                QElapsedTimer timer;
                timer.start();
                ask(offset);
                us.push_back(timer.nsecsElapsed() / 1e3);
            }
            Report(name, kind, std::move(us));
        };
        int start = 0;
        int end = 0;
        const auto at = [&](QAccessible::TextBoundaryType type) {
            return [&, type](int offset) { (void)text->textAtOffset(offset, type, &start, &end); };
        };
        timed("count", [&](int) { (void)text->characterCount(); });
        timed("char", at(QAccessible::CharBoundary));
        timed("word", at(QAccessible::WordBoundary));
        timed("line", at(QAccessible::LineBoundary));
        timed("sentence", at(QAccessible::SentenceBoundary));
        timed("paragraph", at(QAccessible::ParagraphBoundary));
        timed("rect", [&](int offset) { (void)text->characterRect(offset); });
        timed("point", [&](int offset) {
            (void)text->offsetAtPoint(memo.viewport()->mapToGlobal(QPoint(offset % 500, 10)));
        });
        timed("range", [&](int offset) { (void)text->text(offset, offset + 20); });
        timed("cursor", [&](int offset) {
            text->setCursorPosition(offset);
            (void)text->cursorPosition();
        });
        if (QAccessibleEditableTextInterface* edit = face->editableTextInterface()) {
            timed("edit", [&](int offset) {
                edit->insertText(offset, QStringLiteral("s"));
                (void)text->characterCount();
            });
        } else {
            std::printf("text=%s kind=edit none: no editable text interface\n", name);
        }
    }
    return 0;
}
