// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keylark {

// What --render asks for, as given: the option texts, not yet read (app/render_command.h reads
// them with the window's field rules).
struct RenderRequest {
    QString out;
    QString textFile;  // "-" or empty: the standard input
    std::optional<QString> wpm, spacing, freq, rate, volume, fileRate;  // nothing: not given
    bool speaker = false;
    bool speakBefore = false;
    bool speakAfter = false;
    bool skipUnknown = false;
};

// What the command line asks for. The program's own options are --help, --version and --render
// with its settings; Qt's own options (-platform, -style, ...) pass through to the application.
struct CommandLine {
    enum class Action { StartWindow, PrintHelp, PrintVersion, Render, Fail };
    Action action = Action::StartWindow;
    // The text to print: the help or version text (stdout), or a one-line error (stderr).
    QString text;
    RenderRequest render;  // for Action::Render
    // --keep-nothing: the history of copy practice is kept in memory only (no file is written).
    bool keepNothing = false;
};

// Exit status for a command line that cannot be understood.
inline constexpr int kUsageExitStatus = 2;

// Reads the arguments (the program's name first). Texts are in the language of the translators
// installed at the time of the call.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace keylark
