#include "platform/listing.h"

#include <QDir>
#include <QFile>

#include <qt_windows.h>

namespace platform {

namespace {

// Windows counts in 100 ns from 1601; the epoch is 11,644,473,600 s later.
qint64 modifiedOf(const FILETIME& t)
{
    constexpr qint64 kEpochOffsetUs = 11644473600000000LL;
    return ((qint64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10 - kEpochOffsetUs;
}

constexpr DWORD kNotOrdinary =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

} // namespace

ListedFile statFile(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    ListedFile file;
    if (!GetFileAttributesExW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
            GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & kNotOrdinary)) {
        file.size = -1;
        return file;
    }
    file.size = (qint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    file.modified = modifiedOf(data.ftLastWriteTime);
    return file;
}

bool readOrdinaryFile(const QString& path, qint64 maxBytes, QByteArray& into)
{
    if (statFile(path).size < 0)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes)
        return false;
    into.resize(qsizetype(f.size()));
    const qint64 n = f.read(into.data(), into.size());
    char more = 0;
    return n == into.size() && f.read(&more, 1) == 0;
}

void forEachFile(const QString& dir, const std::function<void(const ListedFile&)>& f)
{
    const QString pattern = QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral("*")));
    WIN32_FIND_DATAW data;
    const HANDLE h =
        FindFirstFileExW(reinterpret_cast<const wchar_t*>(pattern.utf16()), FindExInfoBasic, &data,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (data.dwFileAttributes & kNotOrdinary)
            continue;
        ListedFile file;
        file.name = QString::fromWCharArray(data.cFileName);
        file.size = (qint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        file.modified = modifiedOf(data.ftLastWriteTime);
        f(file);
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

} // namespace platform
