/*
 * Reads a pack through libarchive, or one state file straight from disk, behind the same Source
 * interface. openSource() chooses between the two by file name alone. The caller loops on next()
 * and calls read() for the entries it wants. Entries are numbered as they come, so a second
 * opening of the same source can find by number what the first one picked. What goes wrong is kept
 * in m_failure, and next() then returns false just as at the end, so the caller has to ask
 * failure() which it was.
 */
#include "import/source.h"

#include "import/common.h"
#include "platform/system.h"

#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace import {

namespace {

// archive_read_free also closes an archive that is still open, so no separate close is needed.
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

class PackSource : public Source {
  public:
    explicit PackSource(const QString& path)
        : m_path(path)
        , m_archive(archive_read_new())
    {
        // Formats and filters have to be registered before the open, which chooses among those it
        // knows.
        archive* a = m_archive.get();
        archive_read_support_format_zip(a);
        archive_read_support_format_7zip(a);
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        archive_read_support_format_tar(a);
        // Only decompressors built into the library: the rest would start an
        // outside program that a pack could choose.
        archive_read_support_filter_gzip(a);
        archive_read_support_filter_bzip2(a);
        archive_read_support_filter_xz(a);
        archive_read_support_filter_lzma(a);
        archive_read_support_filter_lzip(a);
        archive_read_support_filter_zstd(a);
        archive_read_support_filter_lz4(a);
        archive_read_support_filter_compress(a);
        const int opened = platform::openByName(
            path, [&](const char* name) { return archive_read_open_filename(a, name, kChunk); },
            [&](const wchar_t* name) { return archive_read_open_filename_w(a, name, kChunk); });
        // A constructor returns nothing, so the failure waits in m_failure for the first next(). A
        // mere warning fails here too, unlike in next().
        if (opened != ARCHIVE_OK)
            fail();
    }

    bool next(Entry& entry) override
    {
        if (m_failure.failed())
            return false;
        archive_entry* e = nullptr;
        // This passes over whatever the caller left unread of the entry before. The archive owns
        // e, which the next call reuses.
        const int r = archive_read_next_header(m_archive.get(), &e);
        if (r == ARCHIVE_EOF)
            return false;
        // Libarchive's codes fall with severity: a warning still gives a usable entry, while
        // ARCHIVE_FAILED and ARCHIVE_FATAL lie below it and end the source.
        if (r < ARCHIVE_WARN) {
            fail();
            return false;
        }
        // Callers reuse one Entry, so a file flag left from the last entry would otherwise stick
        // to a folder.
        entry = Entry();
        // Folders and skipped entries take a number too: a folder first and a file after it get 0
        // and 1. writePlan looks its items up by this number, so counting must not depend on what
        // is wanted.
        entry.index = m_index++;
        const auto type = archive_entry_filetype(e);
        if (type == AE_IFDIR) {
            // Folders are flattened: their files count, they do not.
            entry.counted = false;
            return true;
        }
        if (archive_entry_size_is_set(e))
            entry.declaredSize = archive_entry_size(e);
        // Null when the library could not make UTF-8 of the pack's name.
        const char* utf8 = archive_entry_pathname_utf8(e);
        entry.name = classifyEntryName(utf8 && *utf8 ? QByteArray(utf8) : QByteArray());
        // Here kind keeps its default; the reason is in name.skip.
        if (!entry.name.taken && entry.name.skip != Skip::NotAState) {
            // An unsafe or unreadable name is counted as such, whatever it is.
            return true;
        }
        // A hard link can carry the type of an ordinary file, so it is tested before the type is.
        if (type == AE_IFLNK || archive_entry_hardlink(e)) {
            entry.kind = Skip::Link;
        } else if (type != AE_IFREG) {
            entry.kind = Skip::NotOrdinary;
        } else if (archive_entry_is_encrypted(e)) {
            entry.kind = Skip::Encrypted;
        } else {
            entry.file = true;
        }
        return true;
    }

    qint64 read(char* data, qint64 max) override
    {
        const la_ssize_t n = archive_read_data(m_archive.get(), data, size_t(max));
        if (n < 0) {
            fail();
            return -1;
        }
        return n;
    }

    [[nodiscard]] qint64 consumed() const override
    {
        // Filter -1 is the one next to the file, so this counts packed bytes as read from disk,
        // not unpacked ones.
        return archive_filter_bytes(m_archive.get(), -1);
    }

  private:
    // Call it straight after the failing call, as the library keeps only its latest error text.
    void fail()
    {
        const char* why = archive_error_string(m_archive.get());
        m_failure =
            platform::failureAt(m_path, platform::failure::kPathFileAccess,
                                why ? QString::fromLocal8Bit(why)
                                    : QCoreApplication::translate("Import", "The pack is damaged"));
    }

    QString m_path;
    std::unique_ptr<archive, ArchiveFree> m_archive;
    qint64 m_index = 0;
};

// A state file dropped as it is: a pack of one.
class LooseSource : public Source {
  public:
    explicit LooseSource(const QString& path)
        : m_file(path)
    {
    }

    bool next(Entry& entry) override
    {
        if (m_done)
            return false;
        // Set before the open, so a file that fails to open is not tried again.
        m_done = true;
        entry = Entry();
        entry.name = classifyFileName(QFileInfo(m_file.fileName()).fileName());
        // Checked on the open file, so nothing swapped in after the test is
        // read: a FIFO would block the read.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            m_failure = platform::fileFailure(m_file, m_file.fileName());
            return false;
        }
        entry.declaredSize = m_file.size();
        entry.file = !m_file.isSequential();
        if (!entry.file)
            entry.kind = Skip::NotOrdinary;
        return true;
    }

    qint64 read(char* data, qint64 max) override
    {
        const qint64 n = m_file.read(data, max);
        if (n < 0)
            m_failure = platform::fileFailure(m_file, m_file.fileName());
        // A failed read returns -1, which must not lower the progress.
        m_consumed += std::max<qint64>(n, 0);
        return n;
    }

    [[nodiscard]] qint64 consumed() const override { return m_consumed; }

  private:
    QFile m_file;
    bool m_done = false;
    qint64 m_consumed = 0;
};
} // namespace

bool isLooseState(const QString& path)
{
    return classifyFileName(QFileInfo(path).fileName()).taken;
}

// Never null: a pack that cannot be opened shows in failure(), a loose file only once next() has
// tried it. Any name that is not a loose state's goes to libarchive, whatever its ending.
std::unique_ptr<Source> openSource(const QString& path)
{
    if (isLooseState(path))
        return std::make_unique<LooseSource>(path);
    return std::make_unique<PackSource>(path);
}
bool isPack(const QString& path)
{
    // Endings are compared whole, in lower case: "A.TAR.GZ" is a pack, a plain "a.gz" is not.
    const QString name = QFileInfo(path).fileName().toLower();
    static const QStringList packs{
        QStringLiteral(".zip"),     QStringLiteral(".7z"),      QStringLiteral(".rar"),
        QStringLiteral(".tar"),     QStringLiteral(".tgz"),     QStringLiteral(".tar.gz"),
        QStringLiteral(".tbz2"),    QStringLiteral(".tar.bz2"), QStringLiteral(".txz"),
        QStringLiteral(".tar.xz"),  QStringLiteral(".tar.zst"), QStringLiteral(".tar.lz"),
        QStringLiteral(".tar.lz4"), QStringLiteral(".tar.z")};
    return std::any_of(packs.cbegin(), packs.cend(),
                       [&](const QString& ext) { return name.endsWith(ext); });
}

bool isImportable(const QString& path)
{
    return isPack(path) || isLooseState(path);
}

} // namespace import
