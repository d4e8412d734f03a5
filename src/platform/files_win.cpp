// The file operations' Windows part: Qt's files where they do, the system's
// calls for what Qt does not tell (system files, replacing renames).

#include "platform/files.h"
#include "platform/files_p.h"
#include "platform/identity.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <qt_windows.h>

namespace platform {

QString diskFullReason()
{
    return qt_error_string(ERROR_DISK_FULL);
}

Failure renameOver(const QString& from, const QString& to)
{
    if (MoveFileExW(longName(from).c_str(), longName(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return {};
    const int error = int(GetLastError());
    const int code = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                         ? failure::kPermissionDenied
                         : failure::kPathFileAccess;
    return failureAt(to, code, qt_error_string(error));
}

bool narrowPermissions(QFileDevice& out, QFileDevice::Permissions origin)
{
    const QFileDevice::Permissions now = out.permissions() & kWhoBits;
    const QFileDevice::Permissions wanted = now & (origin | QFileDevice::WriteOwner);
    return wanted == now || out.setPermissions(wanted);
}

QFileDevice::Permissions permissionsAt(const QString& path)
{
    return QFileInfo(path).permissions() & kWhoBits;
}

// A junction leads elsewhere as a symbolic link does.
bool isLink(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymbolicLink() || info.isJunction();
}

bool makeDirectory(const QString& path, QFileDevice::Permissions)
{
    return QDir().mkdir(path);
}

void narrowDirectory(const QString&, QFileDevice::Permissions) {}

Failure openCopySource(const QString& path, CopySource& source)
{
    source.file.setFileName(path);
    if (!QFileInfo(path).isFile())
        return notFound(path);
    if (!source.file.open(QIODevice::ReadOnly))
        return fileFailure(source.file, path);
    if (source.file.size() > kMaxCopyBytes)
        return tooLarge(path);
    source.permissions = source.file.permissions() & kWhoBits;
    return {};
}

bool isHiddenOrSystem(const QString& path)
{
    // Qt knows the hidden attribute but lists system files as ordinary ones.
    const DWORD attributes = GetFileAttributesW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

std::vector<CopyFinder::Entry> CopyFinder::list(const QString& dir)
{
    std::vector<Entry> entries;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        entries.push_back({it.fileName(), {}, it.fileInfo().size(), {}, {}});
    }
    return entries;
}

QString CopyFinder::findCopy(const QString& path) const
{
    const std::optional<FileId> wantId = fileIdOf(path);
    if (!wantId)
        return {};
    const auto same = [&](const QString& name, const Entry*) {
        const QString file = QDir(m_dir).filePath(name);
        return !QFileInfo(file).isSymLink() && fileIdOf(file) != wantId && sameContent(path, file);
    };
    // The identity of every listed file would cost an open each: the file
    // itself, under whatever name, is one more of its size at most.
    bool counted = false;
    const auto itself = [&](const Entry&) { return !std::exchange(counted, true); };
    return search(QFileInfo(path).fileName(), QFileInfo(path).size(), same, itself);
}

} // namespace platform
