#pragma once
// Packs of states made with libarchive's own writer, so that the tests know
// exactly what each entry is: files in folders, links, devices, names that
// are not UTF-8, and a gigabyte of zeros.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#ifdef Q_OS_UNIX
#include <sys/sysmacros.h>
#endif

namespace fixture {

struct PackEntry {
    enum Kind { File, Folder, Symlink, Hardlink, CharDevice, Fifo };
    QByteArray name;
    QByteArray data;
    Kind kind = File;
    QByteArray linkTarget; // of a link
    qint64 zeros = 0;      // a file of this many zero bytes instead of data
};

enum class PackFormat { Zip, SevenZip, TarGz, TarBz2, TarXz, Tar };

inline PackEntry file(const QByteArray& name, const QByteArray& data)
{
    return {name, data, PackEntry::File, {}, 0};
}
inline PackEntry zeros(const QByteArray& name, qint64 size)
{
    return {name, {}, PackEntry::File, {}, size};
}
inline PackEntry special(const QByteArray& name, PackEntry::Kind kind,
                         const QByteArray& linkTarget = {})
{
    return {name, {}, kind, linkTarget, 0};
}

// False with the library's words in error when the pack could not be made.
inline bool writePack(const QString& path, PackFormat format, const QList<PackEntry>& entries,
                      QString* error = nullptr)
{
    archive* a = archive_write_new();
    switch (format) {
    case PackFormat::Zip:
        archive_write_set_format_zip(a);
        // Gigabytes of zeros in a few seconds.
        archive_write_set_options(a, "zip:compression-level=1");
        break;
    case PackFormat::SevenZip:
        archive_write_set_format_7zip(a);
        break;
    case PackFormat::TarGz:
    case PackFormat::TarBz2:
    case PackFormat::TarXz:
    case PackFormat::Tar:
        // Names go into the header as the bytes given, UTF-8 or not.
        archive_write_set_format_gnutar(a);
        break;
    }
    if (format == PackFormat::TarGz)
        archive_write_add_filter_gzip(a);
    else if (format == PackFormat::TarBz2)
        archive_write_add_filter_bzip2(a);
    else if (format == PackFormat::TarXz)
        archive_write_add_filter_xz(a);
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    const QByteArray zeroBlock(1 << 20, '\0');
    for (const PackEntry& p : entries) {
        if (!ok)
            break;
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, p.name.constData());
        archive_entry_set_mtime(e, 1700000000, 0);
        archive_entry_set_perm(e, 0644);
        const qint64 size = p.zeros > 0 ? p.zeros : p.data.size();
        switch (p.kind) {
        case PackEntry::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, size);
            break;
        case PackEntry::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case PackEntry::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, p.linkTarget.constData());
            break;
        case PackEntry::Hardlink:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, p.linkTarget.constData());
            archive_entry_set_size(e, 0);
            break;
        case PackEntry::CharDevice:
            archive_entry_set_filetype(e, AE_IFCHR);
#ifdef Q_OS_UNIX
            archive_entry_set_rdev(e, makedev(1, 3));
#else
            // Windows has no devices: major and minor as the archive stores them.
            archive_entry_set_rdevmajor(e, 1);
            archive_entry_set_rdevminor(e, 3);
#endif
            break;
        case PackEntry::Fifo:
            archive_entry_set_filetype(e, AE_IFIFO);
            break;
        }
        // A warning (a name that is not UTF-8) still writes the entry.
        ok = archive_write_header(a, e) >= ARCHIVE_WARN;
        if (ok && p.kind == PackEntry::File) {
            if (p.zeros > 0) {
                for (qint64 left = p.zeros; ok && left > 0; left -= zeroBlock.size()) {
                    const qint64 n = std::min<qint64>(left, zeroBlock.size());
                    ok = archive_write_data(a, zeroBlock.constData(), size_t(n)) == n;
                }
            } else if (!p.data.isEmpty()) {
                ok = archive_write_data(a, p.data.constData(), size_t(p.data.size())) ==
                     p.data.size();
            }
        }
        archive_entry_free(e);
    }
    if (!ok && error)
        *error = QString::fromLocal8Bit(archive_error_string(a));
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Makes the one entry of a zip claim another size than it expands to, in its
// local header and in the central directory, as a hostile pack would.
inline bool hideZipSize(const QString& path, quint32 claimed)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || f.size() < 22)
        return false;
    auto put = [&](qint64 at, quint32 v) {
        const char le[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return f.seek(at) && f.write(le, 4) == 4;
    };
    auto get = [&](qint64 at) {
        f.seek(at);
        const QByteArray b = f.read(4);
        return b.size() == 4 ? quint32(uchar(b[0])) | quint32(uchar(b[1])) << 8 |
                                   quint32(uchar(b[2])) << 16 | quint32(uchar(b[3])) << 24
                             : 0u;
    };
    const qint64 end = f.size() - 22; // the end record, with no comment
    if (get(0) != 0x04034b50 || get(end) != 0x06054b50)
        return false;
    const qint64 central = get(end + 16);
    return get(central) == 0x02014b50 && put(22, claimed) && put(central + 24, claimed);
}

} // namespace fixture
