// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#include "training/copy_sources.h"

#include "training/drill_weights.h"

namespace keylark {

namespace {

// Ties each copy source to its stored key and to the text a round of it keys. Sources of groups go
// through SourceCharacters to a character set, from which SourceGroups draws evenly or, for the
// drill, by weights taken from recent scores. Sources of items bypass the character set:
// SourceItems draws from a list or has the items generated. IsItemSource tells a caller which of
// the two paths applies.
struct Named {
    CopySource source;
    std::string_view key;
};
// Both lookups read this one table, so a key and its source can't drift apart. A new source needs
// a row here, and a changed key no longer finds the choice stored under the old one.
constexpr Named kKeys[] = {
    {CopySource::Koch, "koch"},
    {CopySource::FillSet, "fill"},
    {CopySource::Letters, "letters"},
    {CopySource::Digits, "digits"},
    {CopySource::LettersAndDigits, "letters-digits"},
    {CopySource::Mix, "mix"},
    {CopySource::Drill, "drill"},
    {CopySource::Abbreviations, "abbreviations"},
    {CopySource::QCodes, "q-codes"},
    {CopySource::Callsigns, "callsigns"},
    {CopySource::Qso, "qso"},
    {CopySource::WordFile, "word-file"},
};

// Drill takes the default on purpose: its characters are the Koch lesson's and only the drawing
// differs. Item sources land there too, though they have no character set of their own.
RoundSource GroupSourceOf(CopySource source) {
    switch (source) {
        case CopySource::FillSet:
            return RoundSource::FillSet;
        case CopySource::Letters:
            return RoundSource::Letters;
        case CopySource::Digits:
            return RoundSource::Digits;
        case CopySource::LettersAndDigits:
            return RoundSource::LettersAndDigits;
        case CopySource::Mix:
            return RoundSource::Mix;
        default:
            return RoundSource::Koch;
    }
}

}  // namespace

std::string_view CopySourceKey(CopySource source) {
    for (const Named& n : kKeys) {
        if (n.source == source) return n.key;
    }
    return "koch";
}

std::optional<CopySource> CopySourceOfKey(std::string_view key) {
    for (const Named& n : kKeys) {
        if (n.key == key) return n.source;
    }
    // An unknown key is reported as empty rather than replaced by Koch, so the caller picks the
    // fallback.
    return std::nullopt;
}

bool IsItemSource(CopySource source) {
    switch (source) {
        case CopySource::Abbreviations:
        case CopySource::QCodes:
        case CopySource::Callsigns:
        case CopySource::Qso:
        case CopySource::WordFile:
            return true;
        default:
            return false;
    }
}

bool UsesLesson(CopySource source) {
    return source == CopySource::Koch || source == CopySource::Drill;
}

std::u32string SourceCharacters(CopySource source, int lesson, std::u32string_view fillSet) {
    return RoundCharacters(GroupSourceOf(source), lesson, fillSet);
}

std::u32string SourceGroups(CopySource source, int lesson, std::u32string_view fillSet,
                            const std::vector<CopyScore>& recent, int groups,
                            RandomSource& random) {
    const std::u32string characters = SourceCharacters(source, lesson, fillSet);
    if (source != CopySource::Drill) return MakeCopyGroups(characters, groups, random);
    // The last character of the set is passed as the newest and gets the extra weight, so the set
    // must be in lesson order and must not be empty.
    const std::vector<double> weights = DrillWeights(characters, recent, characters.back());
    return MakeWeightedGroups(characters, weights, groups, random);
}

std::vector<std::u32string> SourceItems(CopySource source, const std::vector<std::u32string>& words,
                                        int count, RandomSource& random) {
    std::vector<std::u32string> items;
    switch (source) {
        case CopySource::Abbreviations:
            return DrawItems(CwAbbreviations().items, count, random);
        case CopySource::QCodes:
            return DrawItems(QCodes().items, count, random);
        case CopySource::WordFile:
            return DrawItems(words, count, random);
        case CopySource::Callsigns:
            for (int i = 0; i < count; ++i) items.push_back(MakeCallsign(random));
            return items;
        case CopySource::Qso:
            // Exchanges are added whole until there are enough items, then the surplus is cut from
            // the end: for 10 items from exchanges of 4, three are made and the last loses 2. Each
            // exchange must bring at least one item, or the loop would not end.
            while (static_cast<int>(items.size()) < count) {
                for (std::u32string& item : MakeQsoExchange(random))
                    items.push_back(std::move(item));
            }
            items.resize(static_cast<std::size_t>(count));
            return items;
        // Sources of groups have no items and get an empty list.
        default:
            return items;
    }
}

}  // namespace keylark
