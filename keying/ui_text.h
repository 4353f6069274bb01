// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

// A text the program shows. The program's own texts are written in Chinese, the windows'
// language, and marked for the translators with Tr(context, source) (lupdate reads Tr as Qt's
// translate()); a source holds the places %1 ... %9 for its arguments, which are texts
// themselves (a number, a name, a system's message, another of the program's texts). A text is
// composed where it is shown, in the language chosen at start.

#include <concepts>
#include <functional>
#include <string>
#include <vector>

namespace keylark {

class UiText {
  public:
    // Gives the translation of `source` (UTF-8) in `context`, or `source` itself.
    using Translate = std::function<std::string(const char* context, const char* source)>;

    // A text shown as it stands, in every language.
    UiText() = default;
    UiText(std::string plain) : plain_(std::move(plain)) {}  // NOLINT: a plain text is a text
    UiText(const char* plain) : plain_(plain) {}             // NOLINT

    // One of the program's own texts; use Tr(), which the translators' tools see.
    static UiText Source(const char* context, const char* source);

    // The text with its lowest unfilled place (%1 first) given `arg`.
    UiText Arg(UiText arg) const&;
    UiText Arg(UiText arg) &&;
    template <std::integral N>
    UiText Arg(N number) const& {
        return Arg(UiText(std::to_string(number)));
    }
    template <std::integral N>
    UiText Arg(N number) && {
        return std::move(*this).Arg(UiText(std::to_string(number)));
    }

    // The text in the language of `translate`; without one, as written (Chinese).
    std::string Compose(const Translate& translate = {}) const;

    const char* Context() const { return context_; }
    const char* SourceText() const { return source_; }  // nullptr for a plain text

  private:
    const char* context_ = nullptr;
    const char* source_ = nullptr;
    std::string plain_;
    std::vector<UiText> args_;
};

// One of the program's own texts (Chinese, UTF-8, a string literal) in `context`.
inline UiText Tr(const char* context, const char* source) {
    return UiText::Source(context, source);
}

}  // namespace keylark
