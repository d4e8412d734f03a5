/*
 * Builds the failures that file operations return, keeping path and reason apart until message()
 * joins them for the user.
 */
#include "platform/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>

namespace platform {

QString Failure::message() const
{
    if (path.isEmpty())
        return reason;
    // One arg() call fills both places at once, so a "%2" inside the path stays as it is.
    return QCoreApplication::translate("Platform", "%1: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

Failure failureAt(const QString& path, int code, const QString& reason)
{
    return {code, reason, path};
}

Failure fileFailure(const QFileDevice& file, const QString& path)
{
    // Stays 75 for every error without a case below, even NoError, so the result always counts as
    // failed().
    int code = failure::kPathFileAccess;
    switch (file.error()) {
    case QFileDevice::ResourceError:
        code = failure::kDiskFull;
        break;
    case QFileDevice::PermissionsError:
        code = failure::kPermissionDenied;
        break;
    default:
        break;
    }
    return failureAt(path, code, file.errorString());
}

Failure notFound(const QString& path, int code)
{
    return failureAt(path, code,
                     QCoreApplication::translate("Platform", "No such file or directory"));
}

} // namespace platform
