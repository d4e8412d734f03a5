// Changes of a directory's files that destroy no only copy, made whole or
// not at all.

#include "platform/copysource.h"
#include "platform/files.h"
#include "platform/files_p.h"
#include "platform/trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace platform {

namespace {

// Names tried for a file written beside its target before giving up.
constexpr int kNameTries = 100;

// A hidden name beside target that no file has: created, open for writing
// with the permissions a new file gets, or the reason there is none.
Failure createBeside(const QString& target, QFile& out)
{
    const QDir dir = QFileInfo(target).absoluteDir();
    for (int i = 0; i < kNameTries; ++i) {
        out.setFileName(dir.filePath(
            kWorkPrefix + QString::number(QRandomGenerator::global()->generate64(), 36)));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return {};
        if (!anythingAt(out.fileName()))
            break;
    }
    return fileFailure(out, target);
}

// Writes target's new content through fill into a new file beside it, named
// in written; nothing is left of it on failure.
Failure writeBeside(const QString& target, const std::function<Failure(QFileDevice&)>& fill,
                    std::optional<QFileDevice::Permissions> origin, QString& written)
{
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return notFound(target, failure::kPathNotFound);
    // As a replacement made in place would be refused.
    const QFileInfo old(target);
    if (old.isFile() && !old.isSymbolicLink() && !old.isWritable())
        return failureAt(
            target, failure::kPermissionDenied,
            QCoreApplication::translate("QSaveFile", "Existing file %1 is not writable")
                .arg(target));
    QFile out;
    if (Failure f = createBeside(target, out); f.failed())
        return f;
    // Before any byte is in it: the permissions the old file had, no wider
    // than the origin's.
    bool narrowed = true;
    if (old.isFile() && !old.isSymbolicLink())
        narrowed = out.setPermissions(old.permissions() & kWhoBits);
    if (narrowed && origin)
        narrowed = narrowPermissions(out, *origin);
    Failure f = narrowed ? fill(out) : fileFailure(out, target);
    out.close();
    if (!f.failed() && out.error() != QFileDevice::NoError)
        f = fileFailure(out, target);
    if (f.failed()) {
        out.remove();
        return f;
    }
    written = out.fileName();
    return {};
}

} // namespace

Failure writeNewFile(const QString& target, const std::function<Failure(QFileDevice&)>& fill)
{
    QString written;
    if (Failure f = writeBeside(target, fill, std::nullopt, written); f.failed())
        return f;
    if (Failure f = renameOver(written, target); f.failed()) {
        QFile::remove(written);
        return f;
    }
    return {};
}

TrashRule::TrashRule(const QString& dir)
    : m_dir(dir)
{
}

bool TrashRule::onlyCopy(const QString& path, const QStringList& besides)
{
    // A link holds nothing of its own, and only an ordinary file can be the
    // one place a state lives.
    const QFileInfo info(path);
    if (info.isSymbolicLink() || !info.isFile())
        return false;
    if (m_keptElsewhere && m_keptElsewhere(path))
        return false;
    if (!m_search)
        m_search.emplace(m_dir);
    const QString copy = m_search->find(path);
    return copy.isEmpty() || std::any_of(besides.begin(), besides.end(),
                                         [&](const QString& b) { return sameFile(b, copy); });
}

Failure TrashRule::copy(const QString& source, const QString& target)
{
    Change change(*this);
    if (Failure f = change.copy(source, target); f.failed())
        return f;
    return change.commit();
}

Failure TrashRule::remove(const QString& path, const QStringList& besides)
{
    if (!anythingAt(path))
        return {};
    Change change(*this);
    change.remove(path);
    change.goingBesides(besides);
    return change.commit();
}

struct Change::Step {
    QString target;
    QString written;  // the new file beside it; empty: target is removed
    QString setAside; // the old file, held elsewhere, moved aside meanwhile
    std::optional<Trashed> trashed;
    bool placed = false;
    bool noted = false; // counted among the trashed
};

Change::Change(TrashRule& rule)
    : m_rule(rule)
{
}

Change::~Change()
{
    discard();
}

void Change::discard()
{
    for (const Step& s : m_steps) {
        if (!s.placed && !s.written.isEmpty() && QFileInfo::exists(s.written))
            QFile::remove(s.written);
    }
}

Failure Change::write(const QString& target, const std::function<Failure(QFileDevice&)>& fill,
                      std::optional<QFileDevice::Permissions> origin)
{
    QString written;
    const Failure f = writeBeside(target, fill, origin, written);
    if (f.failed()) {
        m_failedTarget = target;
        return f;
    }
    m_steps.push_back({target, written, {}, {}, false, false});
    return {};
}

Failure Change::copy(const QString& source, const QString& target)
{
    CopySource in;
    if (Failure f = openCopySource(source, in); f.failed()) {
        m_failedTarget = target;
        return f;
    }
    return write(
        target, [&](QFileDevice& out) { return copyInto(in, source, out, target); },
        in.permissions);
}

void Change::remove(const QString& target)
{
    m_steps.push_back({target, {}, {}, {}, false, false});
}

Failure Change::commit()
{
    QStringList targets;
    for (const Step& s : m_steps)
        targets.append(s.target);
    // What other changes of the command remove comes after this change's
    // own targets, so that step i is still at index i.
    targets.append(m_besides);
    // The old files first: each that exists nowhere else into the trash,
    // every other out of the way under a hidden name beside it, so that all
    // can still be undone until the last new file is in its place.
    for (size_t i = 0; i < m_steps.size(); ++i) {
        Step& s = m_steps[i];
        if (!anythingAt(s.target))
            continue;
        // A directory is no file of the change: no new file replaces it, and
        // the rename that would says why.
        if (!s.written.isEmpty() && !isLink(s.target) && QFileInfo(s.target).isDir())
            continue;
        QStringList others = targets;
        others.removeAt(qsizetype(i));
        Failure f;
        // Replacing a file by the same bytes loses nothing, and is the
        // common case of launching the same slot again: no search, no trash.
        const bool same = !s.written.isEmpty() && sameContent(s.written, s.target);
        if (!same && m_rule.onlyCopy(s.target, others)) {
            Trashed where;
            f = trashFile(s.target, &where);
            if (!f.failed())
                s.trashed = where;
        } else {
            QFile aside;
            f = createBeside(s.target, aside);
            aside.close();
            if (!f.failed()) {
                f = renameOver(s.target, aside.fileName());
                // About the file the player knows, not the hidden name.
                if (f.failed())
                    f = failureAt(s.target, f.code, f.reason);
            }
            if (f.failed())
                aside.remove();
            else
                s.setAside = aside.fileName();
        }
        if (f.failed()) {
            m_failedTarget = s.target;
            undo(i);
            discard();
            noteTrashed();
            return f;
        }
    }
    // Then every new file in its place. When one cannot take it, those
    // already placed are taken out again and every old file returns.
    for (size_t i = 0; i < m_steps.size(); ++i) {
        Step& s = m_steps[i];
        if (s.written.isEmpty())
            continue;
        if (Failure f = renameOver(s.written, s.target); f.failed()) {
            m_failedTarget = s.target;
            undo(m_steps.size());
            discard();
            noteTrashed();
            return f;
        }
        s.placed = true;
    }
    // Their bytes are held elsewhere, which is why they were not trashed.
    dropSetAside();
    noteTrashed();
    return {};
}

void Change::putBack(Step& s)
{
    // A new file in the old one's place makes room first, unless the old one
    // comes back over it in one rename.
    if (s.placed && s.setAside.isEmpty() && QFile::remove(s.target))
        s.placed = false;
    if (s.trashed && !s.placed && !restoreFromTrash(*s.trashed).failed())
        s.trashed.reset();
    if (!s.setAside.isEmpty() && !renameOver(s.setAside, s.target).failed()) {
        s.setAside.clear();
        s.placed = false;
    }
}

void Change::dropSetAside()
{
    for (Step& s : m_steps) {
        if (!s.setAside.isEmpty() && QFile::remove(s.setAside))
            s.setAside.clear();
    }
}

void Change::undo(size_t end)
{
    for (size_t i = end; i-- > 0;)
        putBack(m_steps[i]);
}

void Change::noteTrashed()
{
    for (Step& s : m_steps) {
        if (!s.trashed || s.noted)
            continue;
        s.noted = true;
        const QString name = QFileInfo(s.target).fileName();
        m_trashed.append(name);
        m_rule.m_trashed.append(name);
    }
}

} // namespace platform
