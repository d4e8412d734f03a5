#include "commands/pack.h"

#include "commands/prompt.h"
#include "platform/files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace commands {

using platform::Failure;
using platform::kLineBreak;

namespace {

// Characters Windows refuses in a file name; POSIX refuses only the slash,
// and a pack is often opened on the other system.
const QString kUnfitInName = QStringLiteral("<>:\"/\\|?*");
const QChar kInTheirPlace = QLatin1Char('_');

// The archive's own buffer: large pieces keep the writes to the disk few.
constexpr int kBlockBytes = 256 * 1024;

// Where libarchive's output goes: the file beside the target, and the first
// failure of a write, with the system's reason.
struct Sink {
    QFileDevice* out = nullptr;
    QString target;
    Failure failure;
};

la_ssize_t writeToSink(struct archive*, void* data, const void* buffer, size_t length)
{
    auto* sink = static_cast<Sink*>(data);
    sink->failure = platform::writeAll(*sink->out, static_cast<const char*>(buffer),
                                       static_cast<qint64>(length), sink->target);
    return sink->failure.failed() ? -1 : static_cast<la_ssize_t>(length);
}

struct ArchiveDeleter {
    void operator()(struct archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
    void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};

// The failure the archive reports, or the write's own when a write failed:
// the system's reason for a full disk rather than libarchive's words.
[[nodiscard]] Failure archiveFailure(struct archive* a, const Sink& sink)
{
    if (sink.failure.failed())
        return sink.failure;
    const char* said = archive_error_string(a);
    return platform::failureAt(sink.target, platform::failure::kPathFileAccess,
                               said ? QString::fromUtf8(said) : QString());
}

// One entry at the top of the archive, stored as it is.
[[nodiscard]] bool addEntry(struct archive* a, const QString& name, const QByteArray& bytes,
                            const QDateTime& modified)
{
    const std::unique_ptr<struct archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), bytes.size());
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(modified.toSecsSinceEpoch()), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
        return false;
    return bytes.isEmpty() ||
           archive_write_data(a, bytes.constData(), static_cast<size_t>(bytes.size())) ==
               static_cast<la_ssize_t>(bytes.size());
}

// A state file's bytes as they are now; a state is a few megabytes, far
// below the limit every copy keeps to.
[[nodiscard]] Failure readWhole(const QString& path, QByteArray& bytes)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return platform::fileFailure(in, path);
    if (in.size() > platform::kMaxCopyBytes)
        return platform::failureAt(path, platform::failure::kPathFileAccess,
                                   QStringLiteral("The file is too large for a state."));
    bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return platform::fileFailure(in, path);
    return {};
}

[[nodiscard]] Failure fillPack(QFileDevice& out, const QStringList& files, const QString& target,
                               const QString& readme)
{
    Sink sink{&out, target, {}};
    const std::unique_ptr<struct archive, ArchiveDeleter> a(archive_write_new());
    // Stored: the states hardly shrink, and the pack is made while the
    // player waits.
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_options(a.get(), "zip:compression=store") != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(a.get(), kBlockBytes) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
        archive_write_open(a.get(), &sink, nullptr, writeToSink, nullptr) != ARCHIVE_OK)
        return archiveFailure(a.get(), sink);
    for (const QString& path : files) {
        QByteArray bytes;
        if (Failure f = readWhole(path, bytes); f.failed())
            return f;
        const QFileInfo info(path);
        if (!addEntry(a.get(), info.fileName(), bytes, info.lastModified()))
            return archiveFailure(a.get(), sink);
    }
    if (!addEntry(a.get(), kPackReadme, readme.toUtf8(), QDateTime::currentDateTime()))
        return archiveFailure(a.get(), sink);
    // The central directory is written only here.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        return archiveFailure(a.get(), sink);
    return sink.failure;
}

} // namespace

QString packFileName(const QString& gameId, const QString& title)
{
    QString name = gameId;
    const QString shown = title.trimmed();
    if (!shown.isEmpty())
        name += QLatin1Char(' ') + shown;
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || kUnfitInName.contains(c))
            c = kInTheirPlace;
    }
    // Windows drops dots and blanks at a name's end, which would part the
    // name from its extension.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name + QStringLiteral(".zip");
}

QString packReadme(const QString& gameId, const QString& title)
{
    const QString game =
        title.trimmed().isEmpty() ? gameId : gameId + QStringLiteral(" ") + title.trimmed();
    const QStringList lines = {
        QStringLiteral("Save states of %1 for the PlayStation emulator ePSXe,").arg(game),
        QStringLiteral("saved by Vorlin: the state files (%1.000 to %1.004) and their").arg(gameId),
        QStringLiteral("pictures (.pic), as they were in the emulator's sstates folder."),
        QString(),
        QStringLiteral("To bring them in, drop this pack on Vorlin's window. Vorlin asks"),
        QStringLiteral("before it replaces a state that differs, and keeps what it replaces."),
        QStringLiteral("Without Vorlin, unzip the pack into the emulator's sstates folder."),
    };
    return lines.join(kLineBreak) + kLineBreak;
}

Failure writePack(const QStringList& files, const QString& target, const QString& readme)
{
    return platform::writeNewFile(
        target, [&](QFileDevice& out) { return fillPack(out, files, target, readme); });
}

void SaveStatesAsPack(Prompt& prompt, QWidget* owner, const QString& gameId, const QString& title,
                      const QStringList& files)
{
    if (gameId.isEmpty())
        return;
    if (files.isEmpty()) {
        // The title after the ID, as every message that names a game has it.
        const QString game =
            title.isEmpty() ? gameId : QStringLiteral("%1 (%2)").arg(gameId, title);
        prompt.messageBox(QStringLiteral("%1 has no states left to save.").arg(game));
        return;
    }
    SaveDialogRequest request;
    request.owner = owner;
    request.filter = QStringLiteral("Zip Packs (*.zip)|*.zip");
    request.title = QStringLiteral("Save States As Pack...");
    request.defaultName = packFileName(gameId, title);
    const QString path = prompt.saveDialog(request);
    if (path.isEmpty())
        return;
    const Failure written = writePack(files, path, packReadme(gameId, title));
    if (written.failed())
        prompt.messageBox(QStringLiteral("The pack could not be saved:") + kLineBreak +
                          written.message());
}

} // namespace commands
