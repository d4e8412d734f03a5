#include "extras/downloadpanel.h"
#include "ui/form1.h"
#include "ui/qtplatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ui::QtPlatform platform;
    ui::Form1 form(QCoreApplication::applicationDirPath(), platform, extras::defaultDownloadUrl());
    // Every message and dialog belongs to the window and carries its icon.
    QApplication::setWindowIcon(form.windowIcon());
    platform.setWindow(&form);
    if (!form.start())
        return 0;
    return app.exec();
}
