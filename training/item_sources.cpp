// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/item_sources.h"

#include <array>

#include "keying/code_table.h"
#include "keying/text8.h"

namespace keylark {

namespace lists {
// Turns word lists into keyable items, makes up callsigns and exchanges, draws the items of a
// round and scores its copy item by item. The shipped lists pass through ReadItems like any other
// word file and are kept after their first use; MakeCallsign takes its foreign prefixes from one
// of them. ItemsText fixes how items become one text, and ScoreItems builds that same text again
// to trace each character back to its item.
extern const std::string_view kAbbreviations;
extern const std::string_view kQCodes;
extern const std::string_view kWorldPrefixes;
}  // namespace lists

namespace {

// The draw is used directly as an index, so `from` must not be empty.
char32_t Pick(std::u32string_view from, RandomSource& random) {
    return from[static_cast<std::size_t>(random.Below(static_cast<std::int32_t>(from.size())))];
}

template <typename T, std::size_t N>
const T& Pick(const std::array<T, N>& from, RandomSource& random) {
    return from[static_cast<std::size_t>(random.Below(static_cast<std::int32_t>(N)))];
}

constexpr std::u32string_view kLetters = U"abcdefghijklmnopqrstuvwxyz";
constexpr std::u32string_view kDigits = U"0123456789";

std::u32string Letters(int count, RandomSource& random) {
    std::u32string s;
    for (int i = 0; i < count; ++i) s += Pick(kLetters, random);
    return s;
}

}  // namespace

ItemList ReadItems(std::string_view utf8) {
    ItemList list;
    int number = 0;
    std::size_t at = 0;
    // `<=` lets an empty text or one ending in a line break give one last empty line, which is
    // skipped below; `at` then passes the size and the loop ends.
    while (at <= utf8.size()) {
        std::size_t end = utf8.find('\n', at);
        if (end == std::string_view::npos) end = utf8.size();
        std::string_view raw = utf8.substr(at, end - at);
        at = end + 1;
        // Counted before anything is skipped, so that a reported number is the line's place in the
        // file.
        ++number;
        // A byte order mark would otherwise become part of the first item, or hide a '#' at its
        // start.
        if (number == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
        const std::u32string line = NormalizeCopy(FromUtf8(raw));
        if (line.empty() || line.front() == U'#') continue;
        std::u32string bad;
        for (const char32_t c : line) {
            // Each offending character is collected once, so the message stays short when one
            // repeats.
            if (c != U' ' && !Keyable(c) && bad.find(c) == std::u32string::npos) bad += c;
        }
        if (!bad.empty()) {
            list.rejected.push_back(
                {number, Tr("ItemSources", "第 %1 行：“%2”无法发报").Arg(number).Arg(ToUtf8(bad))});
            continue;
        }
        list.items.push_back(line);
    }
    return list;
}

const ItemList& CwAbbreviations() {
    // Read on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const ItemList list = ReadItems(lists::kAbbreviations);
    return list;
}

const ItemList& QCodes() {
    static const ItemList list = ReadItems(lists::kQCodes);
    return list;
}

const ItemList& WorldPrefixes() {
    static const ItemList list = ReadItems(lists::kWorldPrefixes);
    return list;
}

std::u32string MakeCallsign(RandomSource& random) {
    std::u32string call;
    // Below(3) gives 0, 1 or 2, and two of these take the first branch. The parts are drawn in
    // separate statements, which fixes the order of the draws.
    if (random.Below(3) < 2) {
        call = U"b";
        call += Pick(kLetters, random);
        call += Pick(kDigits, random);
        call += Letters(2 + random.Below(2), random);
    } else {
        const std::vector<std::u32string>& prefixes = WorldPrefixes().items;
        call = prefixes[static_cast<std::size_t>(
            random.Below(static_cast<std::int32_t>(prefixes.size())))];
        call += Pick(kDigits, random);
        call += Letters(1 + random.Below(3), random);
    }
    if (random.Below(10) == 0) call += U"/p";
    return call;
}

std::vector<std::u32string> MakeQsoExchange(RandomSource& random) {
    static constexpr std::array<std::u32string_view, 6> kReports = {U"599", U"579", U"589",
                                                                    U"559", U"479", U"569"};
    static constexpr std::array<std::u32string_view, 10> kNames = {
        U"li", U"wang", U"zhang", U"liu", U"chen", U"yang", U"tom", U"bob", U"hans", U"ken"};
    static constexpr std::array<std::u32string_view, 10> kQths = {
        U"beijing", U"shanghai", U"wuhan",  U"chengdu", U"xian",
        U"tokyo",   U"berlin",   U"london", U"paris",   U"sydney"};
    static constexpr std::array<std::u32string_view, 6> kRigs = {U"ic7300", U"ft991", U"k3",
                                                                 U"ts590",  U"ft817", U"homebrew"};
    // Braces evaluate their elements from left to right, so the draws follow the order of the
    // items. Each label and its value form one item with an inner blank: "name li" is right only
    // as a whole.
    return {U"rst " + std::u32string(Pick(kReports, random)),
            U"name " + std::u32string(Pick(kNames, random)),
            U"qth " + std::u32string(Pick(kQths, random)),
            U"rig " + std::u32string(Pick(kRigs, random)), U"73"};
}

std::vector<std::u32string> DrawItems(const std::vector<std::u32string>& items, int count,
                                      RandomSource& random) {
    std::vector<std::u32string> drawn;
    if (items.empty()) return drawn;
    const auto n = static_cast<std::int32_t>(items.size());
    std::int32_t last = -1;
    for (int i = 0; i < count; ++i) {
        // After the first draw there is one number fewer, and those from `last` up move by one.
        // With 4 items and last = 1, the draws 0, 1, 2 become 0, 2, 3, each equally likely. A
        // single item has no other to give way to and repeats.
        std::int32_t k = random.Below(n > 1 && last >= 0 ? n - 1 : n);
        if (n > 1 && last >= 0 && k >= last) ++k;  // the one before is left out of the draw
        drawn.push_back(items[static_cast<std::size_t>(k)]);
        last = k;
    }
    return drawn;
}

std::u32string ItemsText(const std::vector<std::u32string>& items) {
    std::u32string text;
    for (const std::u32string& item : items) text += item + U' ';
    return text;
}

std::vector<bool> ScoreItems(const std::vector<std::u32string>& items, std::u32string_view copied) {
    // The items "cq" and "de" give the text "cq de" and the owners 0, 0, -1, 1, 1.
    const std::u32string sent = NormalizeCopy(ItemsText(items));
    // Which item each position of the sent text belongs to (-1: the blank between two).
    std::vector<int> owner(sent.size(), -1);
    std::vector<bool> right(items.size(), true);
    {
        std::size_t at = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::size_t length = NormalizeCopy(items[k]).size();
            // An item with nothing to key has no position that could mark it wrong, so it would
            // otherwise keep the initial true.
            if (length == 0) right[k] = false;
            for (std::size_t i = 0; i < length && at < sent.size(); ++i) {
                owner[at++] = static_cast<int>(k);
            }
            ++at;  // the blank after it
        }
    }
    // Counts the sent characters passed so far. An insertion has no sent character, so it leaves
    // the count alone.
    std::size_t position = 0;
    for (const AlignedChar& column : AlignCopy(sent, copied)) {
        if (column.mark == CopyMark::Insertion) {
            // Inside an item: between two of its characters.
            if (position > 0 && position < sent.size() && owner[position] >= 0 &&
                owner[position] == owner[position - 1]) {
                right[static_cast<std::size_t>(owner[position])] = false;
            }
            continue;
        }
        // A blank between items has the owner -1, so missing or miscopying it makes neither
        // neighbour wrong.
        if (position < sent.size() && owner[position] >= 0 && column.mark != CopyMark::Match) {
            right[static_cast<std::size_t>(owner[position])] = false;
        }
        ++position;
    }
    return right;
}

}  // namespace keylark
