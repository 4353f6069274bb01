// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "ui/memo_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace keylark {
namespace {

// What the document tells, as one line per call.
class Recorder : public MemoDocument::Observer {
  public:
    // The document is held by reference and asked during each call, so a check sees its state at
    // that very moment, before or after the change.
    explicit Recorder(const MemoDocument& doc) : doc_(doc) {}
    std::vector<std::string> calls;

    // Keeps the length from before the edit, which TextReplaced needs for its sum. A failed
    // ASSERT_LE returns at once and leaves the old length standing, so the sum after it may fail
    // too.
    void TextReplacing(std::int32_t at, std::int32_t count) override {
        // The text is still as it was: the codes about to go are there.
        ASSERT_LE(at + count, doc_.Length());
        replacingLength_ = doc_.Length();
    }
    void TextReplaced(std::int32_t at, std::int32_t removed, std::int32_t inserted) override {
        // Taking the line break out of "a\nb" is 4 - 2 + 0 = 2 codes.
        EXPECT_EQ(doc_.Length(), replacingLength_ - removed + inserted);
        // Both ends of the new stretch must stand between characters; an edit that left half a CR
        // LF or half a wide character behind would show here.
        EXPECT_TRUE(doc_.View().IsBoundary(at) && doc_.View().IsBoundary(at + inserted));
        calls.push_back("replaced " + std::to_string(at) + " -" + std::to_string(removed) + " +" +
                        std::to_string(inserted));
    }
    // Taken now because the old length can no longer be asked for once TextReset comes.
    void TextResetting() override { resettingLength_ = doc_.Length(); }
    void TextReset() override {
        // The cursor must be back at the start before the observer hears of the reset, not
        // afterwards.
        EXPECT_EQ(doc_.Cursor(), 0);
        calls.push_back("reset from " + std::to_string(resettingLength_));
    }
    void CursorPlaced() override { calls.push_back("placed " + std::to_string(doc_.Cursor())); }
    void TextChanged(MemoDocument::Change change) override {
        // Indexed by the number of the change, so the names must stand in the order of
        // MemoDocument::Change. A value added there needs its name here, or the lookup reads past
        // the array.
        static const char* const kNames[] = {"set",           "truncated", "appended",
                                             "line appended", "edited",    "undone"};
        calls.push_back(std::string("changed ") + kNames[static_cast<int>(change)]);
    }

  private:
    const MemoDocument& doc_;
    std::int32_t replacingLength_ = 0;
    // No text has this length: a TextReset without a TextResetting before it would be recorded as
    // "reset from -1" and match no expected call.
    std::int32_t resettingLength_ = -1;
};

// One document serves all cases of a test, since the tests loop over their tables inside a single
// fixture. Start is what separates one case from the next.
struct DocumentTest : ::testing::Test {
    DocumentTest() { doc.SetObserver(&recorder); }
    // A text set by the program, the selection [anchor, cursor) placed, and nothing recorded.
    void Start(std::u32string_view text, std::int32_t anchor, std::int32_t cursor) {
        // Emptied first, because setting a text equal to the present one counts as no change, and
        // the case would then begin with what the last one left.
        doc.Clear();
        doc.SetText(text);
        // The first call drops the anchor, the second extends from it. With anchor 3 and cursor 1
        // the selection runs backwards.
        doc.SetCursor(anchor);
        doc.SetCursor(cursor, true);
        // Comes last, as the steps above are themselves told to the recorder.
        recorder.calls.clear();
    }
    MemoDocument doc;
    Recorder recorder{doc};
};

// Edits at the edges of the 8-bit view: U+0000..U+00FF one code, a line break CR LF, any other
// character two codes; offsets inside a character move to its start.
TEST_F(DocumentTest, EditsKeepTheEightBitViewAndTheCursorOnCharacters) {
    const struct {
        const char* name;
        std::u32string text;
        // Offsets count codes of the 8-bit view, not characters: the end of "a\nb" is 4, and 3 is
        // just before the 'b'.
        std::int32_t anchor, cursor;
        std::function<void(MemoDocument&)> edit;
        std::u32string after;
        // A wide character shows as \x1a twice, so the codes alone do not tell which one it was;
        // that is why the text is compared as well.
        std::string codes;
        std::int32_t cursorAfter;
    } cases[] = {
        {"typed into nothing", U"", 0, 0, [](auto& d) { d.ReplaceSelection(U"a", true); }, U"a",
         "a", 1},
        {"Latin-1 one code, others two", U"", 0, 0,
         [](auto& d) { d.ReplaceSelection(U"\u00e5\u00ff\u0100\u4e2d", true); },
         U"\u00e5\u00ff\u0100\u4e2d", "\xe5\xff\x1a\x1a\x1a\x1a", 6},
        {"a line break is two codes", U"ab", 2, 2, [](auto& d) { d.ReplaceSelection(U"\n"); },
         U"ab\n", "ab\r\n", 4},
        {"backspace over a line break takes both", U"a\nb", 3, 3,
         [](auto& d) { d.DeleteTo(d.PreviousBoundary(d.Cursor())); }, U"ab", "ab", 1},
        {"delete before a wide character takes both halves", U"\u4e2da", 0, 0,
         [](auto& d) { d.DeleteTo(d.NextBoundary(d.Cursor())); }, U"a", "a", 0},
        {"backspace at the start: nothing", U"ab", 0, 0,
         [](auto& d) { d.DeleteTo(d.PreviousBoundary(d.Cursor())); }, U"ab", "ab", 0},
        {"delete at the end: nothing", U"ab", 2, 2,
         [](auto& d) { d.DeleteTo(d.NextBoundary(d.Cursor())); }, U"ab", "ab", 2},
        {"delete with a selection takes the selection", U"abcd", 1, 3,
         [](auto& d) { d.DeleteTo(0); }, U"ad", "ad", 1},
        {"a selection backwards is replaced the same", U"abcd", 3, 1,
         [](auto& d) { d.ReplaceSelection(U"X"); }, U"aXd", "aXd", 2},
        {"the cursor placed inside CR LF stands before it", U"a\nb", 0, 0,
         [](auto& d) {
             // Offset 2 is the LF, so the cursor goes to 1, and the X put in there leaves it at 2.
             d.SetCursor(2);
             d.ReplaceSelection(U"X");
         },
         U"aX\nb", "aX\r\nb", 2},
        {"the cursor placed inside a wide character stands before it", U"x\u4e2d", 0, 0,
         [](auto& d) {
             // The wide character holds codes 1 and 2; offset 2 moves back to 1.
             d.SetCursor(2);
             d.ReplaceSelection(U"X");
         },
         U"xX\u4e2d", "xX\x1a\x1a", 2},
        {"the cursor placed past the end stands at it", U"ab", 0, 0,
         [](auto& d) {
             d.SetCursor(99);
             d.ReplaceSelection(U"X");
         },
         U"abX", "abX", 3},
        {"a range with ends inside characters", U"a\u4e2db\nc", 0, 0,
         [](auto& d) { d.EditRange(5, 2, U"Z\r\n"); }, U"aZ\n\nc", "aZ\r\n\r\nc", 4},
        {"select all and type", U"old\ntext", 0, 0,
         [](auto& d) {
             d.SelectAll();
             d.ReplaceSelection(U"n", true);
         },
         U"n", "n", 1},
        {"text from outside: every kind of line break", U"", 0, 0,
         [](auto& d) { d.SetText(U"1\r\n2\r3\u20284\u20295\n"); }, U"1\n2\n3\n4\n5\n",
         "1\r\n2\r\n3\r\n4\r\n5\r\n", 0},
        {"cut short inside CR LF: before the line break", U"ab\ncd", 4, 4,
         [](auto& d) { d.Truncate(3); }, U"ab", "ab", 0},
        {"a line appended after a line without a break", U"ab", 1, 1,
         [](auto& d) { d.AppendLine(U"cq"); }, U"ab\ncq\n", "ab\r\ncq\r\n", 8},
        {"a line appended after a break: none added", U"ab\n", 0, 0,
         [](auto& d) { d.AppendLine(U"cq"); }, U"ab\ncq\n", "ab\r\ncq\r\n", 8},
        {"a received line: bytes are codes", U"", 0, 0,
         [](auto& d) { d.AppendReceivedLine("k\xe5\r\nx\ny"); }, U"k\u00e5\nx\ny\n",
         "k\xe5\r\nx\r\ny\r\n", 10},
        {"appended text: the cursor stays", U"ab", 1, 1, [](auto& d) { d.Append(U"c\rd"); },
         U"abc\nd", "abc\r\nd", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.text, c.anchor, c.cursor);
        c.edit(doc);
        EXPECT_EQ(doc.Text(), c.after);
        EXPECT_EQ(doc.View().Codes(), c.codes);
        EXPECT_EQ(doc.Cursor(), c.cursorAfter);
        // The screen reader's count of the text agrees with the view.
        EXPECT_EQ(doc.OffsetOfUtf16(doc.Utf16Before(doc.Length())), doc.Length());
    }
}

// Each undo takes back one step: a run of typing, a paste, a move; redo puts it back.
TEST_F(DocumentTest, UndoTakesBackWholeStepsAndRedoPutsThemBack) {
    const struct {
        const char* name;
        std::function<void(MemoDocument&)> edits;
        std::vector<std::u32string> undone;  // the text after each undo, the last one nothing
    } cases[] = {
        {"a run of typing is one step",
         [](auto& d) {
             // One call per character, as from a keyboard; the true marks it as typing, which lets
             // the calls join into one step.
             for (char32_t c : std::u32string(U"cq de"))
                 d.ReplaceSelection(std::u32string(1, c), true);
         },
         {U""}},
        {"typing after the cursor was placed is a step of its own",
         [](auto& d) {
             d.ReplaceSelection(U"cq", true);
             // The cursor does not move here, yet placing it is enough to end the run of typing.
             d.SetCursor(d.Cursor());
             d.ReplaceSelection(U"de", true);
         },
         {U"cq", U""}},
        {"typing elsewhere is a step of its own",
         [](auto& d) {
             d.ReplaceSelection(U"cq", true);
             // An empty selection at the start, so the text becomes "decq" and the first undo must
             // take out the front, not the end.
             d.Select(0, 0);
             d.ReplaceSelection(U"de", true);
         },
         {U"cq", U""}},
        {"a paste after typing is a step of its own",
         [](auto& d) {
             d.ReplaceSelection(U"cq", true);
             d.ReplaceSelection(U" de k");
         },
         {U"cq", U""}},
        {"a replaced selection comes back",
         [](auto& d) {
             d.ReplaceSelection(U"a\u4e2d\nb");
             // Codes 1 to 5 are the wide character and the line break. The undo must bring back
             // the very character, which the codes do not hold.
             d.Select(1, 5);
             d.ReplaceSelection(U"x", true);
         },
         {U"a\u4e2d\nb", U""}},
        {"a moved selection is one step",
         [](auto& d) {
             d.ReplaceSelection(U"alpha beta gamma");
             d.Select(6, 11);
             // Told to the observer as two edits, out and in, but one undo must take back both.
             d.MoveSelection(16);
         },
         {U"alpha beta gamma", U""}},
        {"the program's text cannot be undone into",
         [](auto& d) {
             d.ReplaceSelection(U"cq", true);
             // Drops the history: after the x is undone, the typed "cq" is out of reach.
             d.SetText(U"new");
             d.ReplaceSelection(U"x");
         },
         {U"new"}},
        {"cut short: nothing to undo",
         [](auto& d) {
             d.ReplaceSelection(U"cq de");
             // The single undo expected here finds an empty history and must leave the shortened
             // text alone.
             d.Truncate(2);
         },
         {U"cq"}},
        {"appended text: nothing to undo",
         [](auto& d) {
             d.ReplaceSelection(U"cq");
             d.Append(U" de");
         },
         {U"cq de"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(U"", 0, 0);
        c.edits(doc);
        // Kept so that redoing all the steps can be compared with where the edits ended.
        const std::u32string edited = doc.Text();
        for (const std::u32string& after : c.undone) {
            doc.Undo();
            EXPECT_EQ(doc.Text(), after);
            // The view is carried along through edits and undos; a view built afresh from the
            // expected text shows whether it has drifted.
            EXPECT_EQ(doc.View().Codes(), Text8(after).Codes());
        }
        // Fails when the edits made more steps than the case lists.
        EXPECT_FALSE(doc.CanUndo());
        const std::u32string bottom = doc.Text();
        doc.Undo();  // nothing left
        EXPECT_EQ(doc.Text(), bottom);
        while (doc.CanRedo()) doc.Redo();
        EXPECT_EQ(doc.Text(), edited);
    }
}

// Five edits more than the history holds push out the five oldest steps, so undoing everything
// stops at five x's instead of an empty text. One redo then brings the sixth back.
TEST_F(DocumentTest, UndoKeepsTheLastHundredStepsAndANewEditDropsRedo) {
    Start(U"", 0, 0);
    for (std::size_t i = 0; i < MemoDocument::kUndoDepth + 5; ++i) {
        doc.ReplaceSelection(U"x");  // not typing: each a step
    }
    std::size_t undone = 0;
    while (doc.CanUndo()) {
        doc.Undo();
        ++undone;
    }
    EXPECT_EQ(undone, MemoDocument::kUndoDepth);
    EXPECT_EQ(doc.Text(), U"xxxxx");
    doc.Redo();
    EXPECT_EQ(doc.Text(), U"xxxxxx");
    EXPECT_EQ(doc.Cursor(), 6);
    // An edit made while steps wait to be redone; they no longer fit the text and must go.
    doc.ReplaceSelection(U"y");
    EXPECT_FALSE(doc.CanRedo());
}

// A moved selection: taken out and put in where it is let go, the moved text selected.
TEST_F(DocumentTest, AMovedSelectionLandsWhereItIsLetGoAndStaysSelected) {
    const struct {
        // All three count in the text before the move. For {6, 11, 16} taking out "beta " shifts
        // the target from 16 to 11.
        std::int32_t from, to, at;
        std::u32string moved;
    } cases[] = {
        {6, 11, 16, U"alpha gammabeta "},  // later in the text
        {11, 16, 0, U"gammaalpha beta "},  // to the start
        {0, 6, 16, U"beta gammaalpha "},   // to the end
        {6, 11, 8, U"alpha beta gamma"},   // onto itself: nothing moves
        {6, 11, 11, U"alpha beta gamma"},  // to its own end: nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " to " << c.at);
        Start(U"alpha beta gamma", c.from, c.to);
        doc.MoveSelection(c.at);
        EXPECT_EQ(doc.Text(), c.moved);
        // The characters are all ASCII without line breaks, so code offsets serve as string
        // indexes here.
        EXPECT_EQ(doc.SelectedText(), std::u32string(U"alpha beta gamma")
                                          .substr(static_cast<std::size_t>(c.from),
                                                  static_cast<std::size_t>(c.to - c.from)));
    }
}

// When a change is raised, and what the document tells before it.
TEST_F(DocumentTest, AChangeIsRaisedWhenTheTextChanges) {
    using Calls = std::vector<std::string>;
    const struct {
        const char* name;
        std::u32string text;
        std::int32_t anchor, cursor;
        std::function<void(MemoDocument&)> act;
        // In the move of "alpha " to 10, the six codes go first, the cursor is placed at 10 - 6 =
        // 4, and they come back there. A received line may arrive in several replacements but
        // raises one change at the end. Emptying tells of a reset and raises no change.
        Calls calls;
    } cases[] = {
        {"the same text again", U"cq\nde", 0, 0, [](auto& d) { d.SetText(U"cq\r\nde"); }, {}},
        {"another text",
         U"cq",
         0,
         0,
         [](auto& d) { d.SetText(U"de"); },
         {"reset from 2", "changed set"}},
        {"the same codes, another wide character",
         U"\u4e2d",
         0,
         0,
         [](auto& d) { d.SetText(U"\u6587"); },
         {"reset from 2", "changed set"}},
        {"emptied", U"cq", 0, 0, [](auto& d) { d.Clear(); }, {"reset from 2"}},
        {"cut short",
         U"cq de",
         0,
         0,
         [](auto& d) { d.Truncate(2); },
         {"replaced 2 -3 +0", "changed truncated"}},
        {"cut short to its length", U"cq", 0, 0, [](auto& d) { d.Truncate(5); }, {}},
        {"nothing typed over nothing", U"cq", 1, 1, [](auto& d) { d.ReplaceSelection(U""); }, {}},
        {"typed",
         U"cq",
         1,
         1,
         [](auto& d) { d.ReplaceSelection(U"x", true); },
         {"replaced 1 -0 +1", "changed edited"}},
        {"a move: out, the cursor placed, in",
         U"alpha beta",
         0,
         6,
         [](auto& d) { d.MoveSelection(10); },
         {"replaced 0 -6 +0", "changed edited", "placed 4", "replaced 4 -0 +6", "changed edited"}},
        {"a move onto itself", U"alpha beta", 0, 6, [](auto& d) { d.MoveSelection(3); }, {}},
        {"an undo with nothing to undo", U"cq", 0, 0, [](auto& d) { d.Undo(); }, {}},
        {"a received line after a line without a break",
         U"cq",
         0,
         0,
         [](auto& d) { d.AppendReceivedLine("de"); },
         {"replaced 2 -0 +2", "replaced 4 -0 +2", "replaced 6 -0 +2", "changed line appended"}},
        {"the cursor placed", U"cq", 0, 0, [](auto& d) { d.SetCursor(1, true); }, {"placed 1"}},
        {"all selected", U"cq", 0, 0, [](auto& d) { d.SelectAll(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.text, c.anchor, c.cursor);
        c.act(doc);
        // Compared whole and in order, so a call too many fails as surely as one missing; an empty
        // list demands silence.
        EXPECT_EQ(recorder.calls, c.calls);
    }
}

TEST_F(DocumentTest, WordsAndWrittenLinesAroundAnOffset) {
    // "cq de" CR LF "k\u00e5x" "中文" "!"
    Start(U"cq de\nk\u00e5x\u4e2d\u6587!", 0, 0);
    using Range = std::pair<std::int32_t, std::int32_t>;
    const struct {
        std::int32_t at;
        // Where a jump by words lands, not the bounds of one word: from 0 the end is 3, past the
        // blank, and from 7 it is 15, past the '!'. From 15 the start is 7, back over the '!' too.
        std::int32_t wordStart, wordEnd;
        // The word comes without the blank after it and is empty where none touches the offset, as
        // at 15. The line includes its CR LF, hence {0, 7}.
        Range word, line;
    } cases[] = {
        {0, 0, 3, {0, 2}, {0, 7}},       // the text's start
        {1, 0, 3, {0, 2}, {0, 7}},       // inside a word
        {2, 0, 3, {0, 2}, {0, 7}},       // after it
        {3, 0, 7, {3, 5}, {0, 7}},       // a word's start
        {5, 3, 7, {3, 5}, {0, 7}},       // before the line break
        {7, 3, 15, {7, 14}, {7, 15}},    // after it: Latin-1 letters and wide characters one word
        {14, 7, 15, {7, 14}, {7, 15}},   // before the '!'
        {15, 7, 15, {15, 15}, {7, 15}},  // the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(doc.WordStart(c.at), c.wordStart);
        EXPECT_EQ(doc.WordEnd(c.at), c.wordEnd);
        EXPECT_EQ(doc.WordAround(c.at), c.word);
        EXPECT_EQ(doc.WrittenLineAround(c.at), c.line);
    }
}

// Megabytes: a pasted book, typing in its middle, a received line of several pieces.
TEST_F(DocumentTest, LargeTextsKeepTheirViewThroughEditsAndUndo) {
    std::u16string book;
    for (int i = 0; book.size() < 2'000'000; ++i) {
        // Wide stretches and lines with CR LF alternate, so that two-code characters lie
        // throughout the text.
        book += i % 3 == 0 ? u"\u4e2d\u6587\u6587\u5b57\u3002" : u"paris \u00e5\r\n";
    }
    Start(U"", 0, 0);
    // Not typing, so the whole book is one step to undo.
    doc.ReplaceSelection(Text8::FromPlainText(book));
    const Text8 pasted = Text8::FromPlainText(book);
    ASSERT_EQ(doc.View().Codes(), pasted.Codes());
    // Half the length may fall inside a CR LF or a wide character. The typing would then start
    // before it, and the check of the codes at middle would look in the wrong place.
    const std::int32_t middle = doc.ClampToBoundary(doc.Length() / 2);
    doc.SetCursor(middle);
    // Twenty calls that join into one step, apart from the paste; the first undo below takes back
    // all of them.
    for (int i = 0; i < 20; ++i) doc.ReplaceSelection(U"s", true);
    EXPECT_EQ(doc.View().Codes().substr(static_cast<std::size_t>(middle), 20),
              std::string(20, 's'));
    // The book has two units for a CR LF where the document counts one, so one is taken off for
    // each '\r', and the 20 typed letters are added.
    EXPECT_EQ(doc.Utf16Before(doc.Length()), static_cast<std::int64_t>(book.size()) -
                                                 std::count(book.begin(), book.end(), u'\r') + 20);
    doc.Undo();
    EXPECT_EQ(doc.View().Codes(), pasted.Codes());
    // Equal codes would not show one wide character mistaken for another.
    EXPECT_EQ(doc.Text(), pasted.Text());
    doc.Undo();
    EXPECT_EQ(doc.Length(), 0);

    // Emptied, the text keeps its room for the next message (which would otherwise grow its
    // codes again from nothing, old and new buffer touched at once: memory above idle while
    // messages of megabytes follow one another).
    doc.SetText(U"cq");
    doc.AppendReceivedLine(std::string(std::size_t{3} << 20, 'e'));
    // Read while the codes of the 3 MiB line are still in the buffer; Clear must not give that
    // room back.
    const std::size_t room = doc.View().Codes().capacity();
    doc.Clear();
    EXPECT_GE(doc.View().Codes().capacity(), room);

    // A line of 3 MiB arrives, with a CR LF where the first piece it is converted in ends: one
    // line break, not two.
    std::string line(3 << 20, 'e');
    // The CR is the last byte of the first MiB and the LF the first byte of the second. Converted
    // without regard to its neighbour, each would become a line break of its own.
    line[(1 << 20) - 1] = '\r';
    line[1 << 20] = '\n';
    doc.SetText(U"cq");
    doc.AppendReceivedLine(line);
    // The "cq" had no break, so one is added before the line and one after it. The CR LF within
    // stays as it is; a doubled break would make the codes two longer.
    std::string codes = "cq\r\n" + line + "\r\n";
    EXPECT_EQ(doc.View().Codes(), codes);
    EXPECT_EQ(doc.Cursor(), doc.Length());
}

}  // namespace
}  // namespace keylark
