#include "extras/downloadpanel.h"
#include "ui/form1.h"
#include "ui/platform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtPlatform platform;
    Form1 form(QCoreApplication::applicationDirPath(), platform, extras::defaultDownloadUrl());
    if (!form.start())
        return 0;
    return app.exec();
}
