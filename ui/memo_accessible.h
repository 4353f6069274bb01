// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// What a screen reader sees of the practice text box: an editable multi-line text, its text,
// cursor and selection, offsets counted in the text's UTF-16 characters.

#include <QString>

namespace keylark {

class PracticeMemo;

// Makes the box's accessible interface the text one; once per program, from the first box.
void InstallMemoAccessibility();

// Whether an assistive tool listens, so that the box keeps what an edit removed for it.
bool MemoAccessibilityActive();

// Tells an assistive tool that the text from UTF-16 offset `position` on changed: `removed`
// went, `inserted` came (either may be empty). Called after the change.
void NotifyMemoTextChanged(PracticeMemo& memo, int position, const QString& removed,
                           const QString& inserted);
// Tells an assistive tool, when one is listening, that the box's cursor moved.
void NotifyMemoCursorMoved(PracticeMemo& memo);

}  // namespace keylark
