#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include "app/version.h"

namespace keylark {

namespace {

// Options that QGuiApplication and QApplication take out of the arguments themselves.
constexpr const char* kQtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme",
    "plugin",      "qmljsdebugger",      "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",
    "display",     "geometry",           "style",
    "stylesheet"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb"};

// Qt's own texts, so that its translations apply.
QString QtText(const char* source) {
    return QCoreApplication::translate("QCommandLineParser", source);
}

bool PrefersChinese() {
    const QStringList languages = QLocale().uiLanguages();
    return !languages.isEmpty() && languages.first().startsWith(QLatin1String("zh"));
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's options are written with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        PrefersChinese() ? QString::fromUtf8("%1：摩尔斯电码练习程序。").arg(kProductName)
                         : QStringLiteral("%1: Morse-code practice.").arg(kProductName));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QtText("Displays help on commandline options."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QtText("Displays version information."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption o(QString::fromLatin1(name));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }

    const QString program =
        arguments.isEmpty() ? QStringLiteral("keylark") : arguments.first().section('/', -1);
    auto fail = [&](const QString& message) {
        return CommandLine{CommandLine::Action::Fail,
                           QStringLiteral("%1: %2").arg(program, message.simplified())};
    };
    if (!parser.parse(arguments)) return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        const QString extra = parser.positionalArguments().first();
        return fail(PrefersChinese() ? QString::fromUtf8("多余的参数“%1”。").arg(extra)
                                     : QStringLiteral("Unexpected argument '%1'.").arg(extra));
    }
    if (parser.isSet(help)) return {CommandLine::Action::PrintHelp, parser.helpText()};
    if (parser.isSet(version)) {
        return {CommandLine::Action::PrintVersion,
                QStringLiteral("%1 %2\n").arg(program, QString::fromLatin1(kVersion))};
    }
    return {};
}

}  // namespace keylark
