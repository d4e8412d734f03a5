#include "platform/process.h"
#include "sstates/catalogue.h"
#include "ui/downloadpanel.h"
#include "ui/form1.h"
#include "ui/qtprompt.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    // Found and read first, so that a large state directory is listed while
    // the toolkit starts.
    const QString programDir = platform::programDirectory();
    sstates::StartupListing listing;
    if (!programDir.isEmpty())
        listing = sstates::beginListing(programDir, QDir::homePath());
    QApplication app(argc, argv);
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
