#pragma once

#include <QString>
#include <QStringList>

namespace keylark {

// What the command line asks for. The program has two options of its own, --help and
// --version; Qt's own options (-platform, -style, ...) pass through to the application.
struct CommandLine {
    enum class Action { StartWindow, PrintHelp, PrintVersion, Fail };
    Action action = Action::StartWindow;
    // The text to print: the help or version text (stdout), or a one-line error (stderr).
    QString text;
};

// Exit status for a command line that cannot be understood.
inline constexpr int kUsageExitStatus = 2;

// Reads the arguments (the program's name first). Texts are in the language of the translators
// installed at the time of the call.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace keylark
