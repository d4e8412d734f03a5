#include "commands/commandline.h"
#include "commands/play.h"
#include "commands/playnotice.h"
#include "platform/process.h"
#include "sstates/catalogue.h"
#include "sstates/names.h"
#include "ui/downloadpanel.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

// A message's line breaks as a console shows them.
void writeError(const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!line.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void writeOut(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The emulator is started before any toolkit: the window's toolkit is made
// only where a box has to be shown.
int play(char* argv[], const QStringList& emulatorArguments)
{
    QString programDir = platform::programDirectory();
    // The toolkit is given only the program's name: what follows is the
    // emulator's.
    int ownArgc = 1;
    std::unique_ptr<QCoreApplication> core;
    if (programDir.isEmpty()) {
        core = std::make_unique<QCoreApplication>(ownArgc, argv);
        programDir = QCoreApplication::applicationDirPath();
    }
    const commands::PlaySetup setup{sstates::emulatorDirectories(programDir, QDir::homePath()),
                                    emulatorArguments, commands::playNoticeDir()};
    const commands::PlayVoice voice{[&](const QString& text) {
                                        writeError(text);
                                        core.reset();
                                        QApplication app(ownArgc, argv);
                                        ui::QtPrompt prompt;
                                        prompt.messageBox(text);
                                    },
                                    writeError};
    return commands::Play(setup, voice);
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = platform::commandLineArguments(argc, argv);
    const commands::CommandLine line = commands::readCommandLine(arguments, false);
    const QString version = QStringLiteral(VORLIN_VERSION);
    switch (line.action) {
    case commands::Action::Play:
        return play(argv, line.emulatorArguments);
    case commands::Action::Help:
        writeOut(commands::helpText(version));
        return 0;
    case commands::Action::Version:
        writeOut(commands::versionText(version));
        return 0;
    case commands::Action::Unknown:
        writeError(commands::unknownText(line.unknown));
        return commands::kExitUsage;
    case commands::Action::Window:
        break;
    }

    // Found and read first, so that a large state directory is listed while
    // the toolkit starts.
    const QString programDir = platform::programDirectory();
    sstates::StartupListing listing;
    if (!programDir.isEmpty())
        listing = sstates::beginListing(programDir, QDir::homePath());
    QApplication app(argc, argv);
    // What the toolkit did not take as its own options is no option of ours.
    QStringList notTaken;
    for (int i = 1; i < argc; ++i)
        notTaken.append(QString::fromLocal8Bit(argv[i]));
    const commands::CommandLine left = commands::readCommandLine(notTaken, true);
    if (left.action == commands::Action::Unknown) {
        writeError(commands::unknownText(left.unknown));
        return commands::kExitUsage;
    }
    // Where the system did not say (no /proc), Qt finds the program from its
    // command line, which takes the application object: the listing then
    // begins only now.
    if (programDir.isEmpty())
        listing = sstates::beginListing(QCoreApplication::applicationDirPath(), QDir::homePath());
    ui::QtPrompt platform;
    ui::Form1 form(std::move(listing), platform, ui::defaultDownloadUrl());
    // Every message and dialog belongs to the window and carries its icon.
    QApplication::setWindowIcon(form.windowIcon());
    platform.setWindow(&form);
    if (!form.start())
        return 0;
    return app.exec();
}
