#include "extras/downloadpanel.h"
#include "ui/form1.h"
#include "ui/qtplatform.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ui::QtPlatform platform;
    ui::Form1 form(QCoreApplication::applicationDirPath(), platform, extras::defaultDownloadUrl());
    if (!form.start())
        return 0;
    return app.exec();
}
