#include "platform/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>

namespace platform {

Failure fileFailure(const QFileDevice& file, const QString& path)
{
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
    return {code, QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString()};
}

Failure notFound(const QString& path, int code)
{
    return {code, QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                      QCoreApplication::translate("Platform", "No such file or directory")};
}

} // namespace platform
