#include "extras/downloadpanel.h"
#include "platform/process.h"
#include "store/catalogue.h"
#include "ui/form1.h"
#include "ui/qtplatform.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    // Found and read first, so that a large state directory is listed while
    // the toolkit starts.
    const QString programDir = platform::programDirectory();
    store::StartupListing listing;
    if (!programDir.isEmpty())
        listing = store::beginListing(programDir, QDir::homePath());
    QApplication app(argc, argv);
    // Where the system did not say (no /proc), Qt finds the program from its
    // command line, which takes the application object: the listing then
    // begins only now.
    if (programDir.isEmpty())
        listing = store::beginListing(QCoreApplication::applicationDirPath(), QDir::homePath());
    ui::QtPlatform platform;
    ui::Form1 form(std::move(listing), platform, extras::defaultDownloadUrl());
    // Every message and dialog belongs to the window and carries its icon.
    QApplication::setWindowIcon(form.windowIcon());
    platform.setWindow(&form);
    if (!form.start())
        return 0;
    return app.exec();
}
