#pragma once

// What a screen reader sees of the practice text box: an editable multi-line text, its text,
// cursor and selection, offsets counted in the text's UTF-16 characters.

namespace keylark {

class PracticeMemo;

// Makes the box's accessible interface the text one; once per program, from the first box.
void InstallMemoAccessibility();

// Tells an assistive tool, when one is listening, that the box's text or cursor changed.
void NotifyMemoTextChanged(PracticeMemo& memo);
void NotifyMemoCursorMoved(PracticeMemo& memo);

}  // namespace keylark
