// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026-2027 The Keylark developers

// Keylark: start-up and the message loop.

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/language.h"
#include "app/render_command.h"
#include "keying/version.h"
#include "net/unit2.h"
#include "sound/audio_output.h"
#include "sound/speech.h"
#include "training/history_store.h"
#include "training/unit3.h"
#include "training/unit4.h"
#include "ui/keying_session.h"
#include "ui/unit1.h"

namespace {

// --help, --version, --render and bad options are answered without a display: a plain core
// application reads the command line, in the language of the windows, before any window system
// is opened. Returns the exit status, or -1 when the window is to start.
int AnswerCommandLine(int argc, char* argv[], keylark::Language language, bool& keepNothing) {
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keylark"));
    keylark::InstallTranslations(language);
    const keylark::CommandLine line = keylark::ParseCommandLine(QCoreApplication::arguments());
    switch (line.action) {
        case keylark::CommandLine::Action::StartWindow:
            keepNothing = line.keepNothing;
            return -1;
        case keylark::CommandLine::Action::PrintHelp:
        case keylark::CommandLine::Action::PrintVersion:
            std::fputs(line.text.toLocal8Bit().constData(), stdout);
            return 0;
        case keylark::CommandLine::Action::Render:
            return keylark::RunRender(line.render,
                                      QCoreApplication::arguments().first().section('/', -1));
        case keylark::CommandLine::Action::Fail:
            std::fprintf(stderr, "%s\n", line.text.toLocal8Bit().constData());
            return keylark::kUsageExitStatus;
    }
    return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const keylark::Language language = keylark::ChosenLanguage(arguments, qgetenv("LANGUAGE"));
    bool keepNothing = false;
    if (argc > 1) {
        if (const int status = AnswerCommandLine(argc, argv, language, keepNothing); status >= 0)
            return status;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keylark"));
    QApplication::setApplicationVersion(QString::fromLatin1(keylark::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(keylark::kDesktopId));
    // The installed icon (hicolor theme); none when the program runs from its build directory.
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(keylark::kDesktopId)));
    // Before the first window: the windows and their dialogs in the chosen language.
    keylark::InstallTranslations(language);

    keylark::AudioOutput audio(keylark::DefaultAudioOptions());
    keylark::EngineSpeech speech(audio);
    // What the windows share: one dispatcher, one sound, one keying at a time.
    keylark::KeyingSession session(audio, speech);

    // The window's creation handler runs in its constructor.
    keylark::TForm1 form1(session);
    keylark::TForm2 form2(session);  // hidden until the menu shows it
    // The history of copy and send practice: $XDG_DATA_HOME/keylark (or ~/.local/share/keylark), or
    // nothing at all with --keep-nothing. Its writer thread writes while the windows go on.
    keylark::HistoryStore history(
        {keylark::DefaultHistoryDirectory([](const char* name) { return std::getenv(name); }),
         keepNothing});
    keylark::TForm3 form3(session, history);  // hidden until the menu shows it
    keylark::TForm4 form4(session, history);  // hidden until the menu shows it
    form1.show();
    return QApplication::exec();
}
