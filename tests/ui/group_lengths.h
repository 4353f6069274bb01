// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QString>
#include <set>

namespace keylark::testing {

// The lengths of the blank-separated groups a generator wrote; {-1} when the text does not end
// in a blank, as every generated text does.
inline std::set<qsizetype> GroupLengths(const QString& text) {
    std::set<qsizetype> lengths;
    if (!text.endsWith(' ')) return {-1};
    for (const QString& g : text.chopped(1).split(' ')) lengths.insert(g.size());
    return lengths;
}

}  // namespace keylark::testing
