#include "ui/savedialog.h"

#include "platform/dialog.h"
#include "platform/process.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace ui {

namespace {

constexpr int kMaxDefaultName = 254;
// How often, and for how long, the system's dialog is looked for once it is
// asked to open: 5 s.
constexpr int kLookEveryMs = 50;
constexpr int kLooks = 100;

// Whether to replace the file at path, or to create it where there is none.
// The system's dialog asks this once it has closed, about the path that will
// be written: its own prompts would ask about the name before it is cut at a
// NUL or its blanks, and it has none before creating.
bool confirmWrite(QWidget* owner, const QString& title, const QString& path)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    QMessageBox box(
        QMessageBox::Warning, title,
        exists
            ? QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName())
            : QFileDialog::tr("%1 does not exist.\nDo you want to create it?").arg(info.fileName()),
        QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(exists ? QStringLiteral("replacePrompt") : QStringLiteral("createPrompt"));
    box.setTextFormat(Qt::PlainText);
    // As the widget dialog's prompts: replacing needs a deliberate Yes.
    box.setDefaultButton(exists ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// Qt's file dialog has no prompt before creating a file, only the one before
// replacing; this adds the missing one. A "No" leaves the dialog open for
// another name, as the replace prompt does.
class ConfirmingFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // The caller gets the chosen path up to a NUL and without blanks at
        // its end. The typed name is cut so first, so that the default
        // extension, Qt's replace prompt and the create prompt below all see
        // the file that will be written: "shot.bmp " is shot.bmp.
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text();
            const QString written = writtenName(typed);
            if (written != typed)
                edit->setText(written);
        }
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            // Where Qt still reads a name that the caller would get otherwise
            // (blanks within quotes), nothing is taken: every check must be
            // on the file that is written.
            if (dialogResult(files.first()) != files.first())
                return;
            const QFileInfo info(files.first());
            // Directories are entered and existing files get Qt's own replace
            // prompt; only a name that is still free is asked about here.
            if (!info.exists() && !confirmWrite(this, windowTitle(), info.filePath()))
                return;
        }
        QFileDialog::accept();
    }

  private:
    [[nodiscard]] static QString writtenName(const QString& typed)
    {
        QString name = typed.left(typed.indexOf(QChar(0)));
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
        return name;
    }
};

// The path the system's dialog chose as the caller writes it: cut as
// dialogResult() cuts it, with the default extension where what is left has
// none.
QString writtenPath(const QString& chosen, const QString& suffix)
{
    const QString path = dialogResult(chosen);
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + suffix;
}

// The proposed name, at most 254 characters, never half a surrogate pair.
QString proposedName(const QString& defaultFilename)
{
    if (defaultFilename.size() <= kMaxDefaultName)
        return defaultFilename;
    int length = kMaxDefaultName;
    if (defaultFilename.at(length - 1).isHighSurrogate())
        --length;
    return defaultFilename.left(length);
}

// Qt's file dialog keeps its history, sidebar and last directory in the
// user's QtProject settings when it closes, and reads them back when it
// opens; this program stores nothing and takes nothing stored by others.
void storeNoSettings()
{
    platform::storeNoSettings();
}

} // namespace

QString convertFilter(const QString& filter)
{
    QString list = filter;
    if (!list.endsWith(QLatin1Char('|')))
        list.append(QLatin1Char('|'));
    list.replace(QLatin1Char('|'), QChar(0));
    // The text's own terminator, which ends the list after the last pair.
    list.append(QChar(0));
    return list;
}

QStringList nameFilters(const QString& filter)
{
    // Read the pair list as the classic dialog does: pairs until an empty
    // description, so an empty item ("||") ends the list there.
    const QString list = convertFilter(filter);
    QStringList filters;
    qsizetype pos = 0;
    while (pos < list.size()) {
        const qsizetype descriptionEnd = list.indexOf(QChar(0), pos);
        const QString description = list.mid(pos, descriptionEnd - pos);
        if (description.isEmpty())
            break;
        pos = descriptionEnd + 1;
        qsizetype patternEnd = list.indexOf(QChar(0), pos);
        if (patternEnd < 0)
            patternEnd = list.size();
        // Classic patterns are separated by ";", Qt's by blanks.
        QString patterns = list.mid(pos, patternEnd - pos);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        pos = patternEnd + 1;
        // Qt reads the patterns from the last parentheses; the description,
        // shown alone, may hold parentheses of its own.
        filters.append(description + QStringLiteral(" (") + patterns.simplified() +
                       QLatin1Char(')'));
    }
    return filters;
}

QString defaultSuffix(const QString& filter)
{
    const QStringList filters = nameFilters(filter);
    if (filters.isEmpty())
        return {};
    // "description (*.bmp *.dib)": the first pattern's extension, where it
    // is a plain one.
    const QString& first = filters.first();
    const qsizetype open = first.lastIndexOf(QLatin1Char('('));
    const QString pattern = first.mid(open + 1).chopped(1).section(QLatin1Char(' '), 0, 0);
    if (!pattern.startsWith(QStringLiteral("*.")))
        return {};
    const QString suffix = pattern.mid(2);
    for (const QChar c : suffix) {
        if (!c.isLetterOrNumber())
            return {};
    }
    return suffix;
}

QString dialogResult(const QString& path)
{
    QString result = path.left(path.indexOf(QChar(0)));
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && result.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && result.at(end - 1) == QLatin1Char(' '))
        --end;
    return result.mid(begin, end - begin);
}

namespace {

// What both dialogs share: save mode, the filter's types, the default
// extension and the proposed name.
void setUpForSaving(QFileDialog& dialog, const QString& filter, const QString& name)
{
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix(filter));
    dialog.setNameFilters(nameFilters(filter));
    if (!name.isEmpty())
        dialog.selectFile(name);
}

// The system's dialog, asked again at the name answered "No" to, until a
// path is confirmed or the player cancels.
QString systemSaveDialog(QWidget* owner, const QString& filter, const QString& title,
                         const QString& initDir, const QString& defaultFilename)
{
    QString dir = initDir;
    QString name = proposedName(defaultFilename);
    for (;;) {
        QFileDialog dialog(owner, title, dir);
        // Asked below, about the path that is written.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        setUpForSaving(dialog, filter, name);
        // A name typed into the dialog replaces the proposed one, as Windows'
        // own dialog has it; Wine's opens with the caret before the name, and
        // "pack.zip" typed there became "pack.zipSCES_000.01 ....zip". Looked
        // for from the dialog's own loop, which runs this program's timers.
        QTimer looking;
        looking.setInterval(kLookEveryMs);
        int looks = 0;
        QObject::connect(&looking, &QTimer::timeout, [&] {
            if (platform::selectProposedName(title, name) || ++looks >= kLooks)
                looking.stop();
        });
        if (!name.isEmpty())
            looking.start();
        const bool accepted = dialog.exec() == QDialog::Accepted;
        looking.stop();
        if (!accepted)
            return {};
        const QStringList files = dialog.selectedFiles();
        const QString path =
            files.isEmpty() ? QString() : writtenPath(files.first(), defaultSuffix(filter));
        if (path.isEmpty())
            return {};
        if (confirmWrite(owner, title, path))
            return path;
        const QFileInfo info(path);
        dir = info.absolutePath();
        name = info.fileName();
    }
}

} // namespace

QString SaveDialog(QWidget* owner, const QString& filter, const QString& title,
                   const QString& initDir, const QString& defaultFilename, DialogKind kind)
{
    storeNoSettings();
    // Made before the dialog, so that it ends after the dialog has written.
    const platform::DialogSettingsAsFound settings;
    if (kind == DialogKind::System)
        return systemSaveDialog(owner, filter, title, initDir, defaultFilename);
    ConfirmingFileDialog dialog(owner, title, initDir);
    // Qt's own dialog, not the desktop's: its prompts are the ones above.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    setUpForSaving(dialog, filter, proposedName(defaultFilename));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : dialogResult(files.first());
}

} // namespace ui
