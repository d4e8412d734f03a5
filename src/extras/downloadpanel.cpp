#include "extras/downloadpanel.h"

#include "ui/form1.h"

namespace extras {

QUrl defaultDownloadUrl()
{
    return QUrl(QStringLiteral(VORLIN_DOWNLOAD_URL));
}

QString downloadSiteName()
{
    return QStringLiteral(VORLIN_DOWNLOAD_SITE_NAME);
}

} // namespace extras

void Form1::ToggleDownloadPanel() {}

void Form1::reloadDownloadPage() {}
