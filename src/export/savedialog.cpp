/*
 * Unpacks a platform save request into SaveDialog's arguments and hands its result back unchanged.
 */
#include "export/savedialog.h"

#include "ui/platform.h"

QString convertFilter(const QString&)
{
    return {};
}

QStringList nameFilters(const QString&)
{
    return {};
}

QString SaveDialog(QWidget*, const QString&, const QString&, const QString&, const QString&)
{
    return {};
}

QString QtPlatform::saveDialog(const SaveDialogRequest& r)
{
    // SaveSlotImage stops without writing when this path is empty.
    return SaveDialog(r.owner, r.filter, r.title, r.initialDir, r.defaultName);
}
