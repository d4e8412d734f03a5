#include "platform/listing.h"

#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <qt_windows.h>

#include <algorithm>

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

FileStat statFile(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FileStat file;
    if (!GetFileAttributesExW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
            GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & kNotOrdinary)) {
        file.size = -1;
        return file;
    }
    file.size = (qint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    file.modified = modifiedOf(data.ftLastWriteTime);
    file.stamp = std::max<qint64>(0, modifiedOf(data.ftCreationTime));
    return file;
}

bool readOrdinaryFile(const QString& path, qint64 maxBytes, QByteArray& into)
{
    // Opened letting others write, rename and delete it meanwhile, as a
    // reader beside the emulator must: Qt's own open would make a deletion
    // of the state fail while it is read. Such a change is then seen by
    // its size and time, and the reading is taken again.
    const HANDLE h =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool whole = false;
    LARGE_INTEGER size;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) && size.QuadPart <= maxBytes) {
        into.resize(qsizetype(size.QuadPart));
        qsizetype at = 0;
        DWORD n = 0;
        while (at < into.size() &&
               ReadFile(h, into.data() + at, DWORD(std::min<qsizetype>(into.size() - at, 1 << 20)),
                        &n, nullptr) &&
               n > 0)
            at += qsizetype(n);
        char more = 0;
        whole = at == into.size() && ReadFile(h, &more, 1, &n, nullptr) && n == 0;
    }
    CloseHandle(h);
    return whole;
}

bool openOrdinaryFile(QFile& file, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
}

void forEachFile(const QString& dir, const std::function<void(const FileStat&)>& f)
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
        FileStat file;
        file.name = QString::fromWCharArray(data.cFileName);
        file.size = (qint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        file.modified = modifiedOf(data.ftLastWriteTime);
        file.stamp = std::max<qint64>(0, modifiedOf(data.ftCreationTime));
        f(file);
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

QString forEachFileName(const QString& dir,
                        const std::function<void(const char* name, size_t size)>& f)
{
    const QDir d(dir);
    const QStringList names = d.entryList(QDir::Files, QDir::Unsorted);
    for (const QString& name : names) {
        if (isHiddenOrSystem(d.filePath(name)))
            continue;
        // UTF-8: the system's 8-bit encoding, the code page, would turn
        // letters outside it into '?'. A name that is no whole UTF-16 text
        // (a lone surrogate) would come back as another name.
        const QByteArray bytes = name.toUtf8();
        if (QString::fromUtf8(bytes) == name)
            f(bytes.constData(), size_t(bytes.size()));
    }
    return {};
}

} // namespace platform
