#include "ui/form1.h"

#include "export/export.h"
#include "extras/about.h"
#include "extras/downloadpanel.h"
#include "launch/launch.h"
#include "store/catalogue.h"
#include "store/names.h"
#include "thumbnail/decoder.h"
#include "ui/platform.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QWindow>

#include <algorithm>

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kClientWidth = 6615;
constexpr int kClientHeight = 6975;

const QString kDownloadCaption = QStringLiteral("Download Save States!");

// Creates a child control named as the rest of the program knows it, at its
// place and size in twips within its container.
template <typename W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                   twipsToPixels(height));
    return w;
}

// The designed face, with the system's sans-serif where it is absent.
QFont windowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QFont labelFont(bool underline)
{
    QFont font = windowFont();
    font.setBold(true);
    font.setUnderline(underline);
    return font;
}

QLabel* label(QWidget* parent, const char* name, int left, int top, const QString& text,
              bool underline = false)
{
    auto* l = place<QLabel>(parent, name, left, top, 1935, 255);
    l->setText(text);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(labelFont(underline));
    return l;
}

QPushButton* button(QWidget* parent, const char* name, int left, int top, int width,
                    int height, const QString& caption)
{
    auto* b = place<QPushButton>(parent, name, left, top, width, height);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}

} // namespace

int twipsToPixels(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

Form1::Form1(const QString& programDir, Platform& platform, const QUrl& downloadUrl,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
    , m_programDir(programDir)
    , m_platform(platform)
    , m_downloadUrl(downloadUrl)
    , m_pendingCatalogue(std::async(std::launch::async, store::readCatalogue,
                                    store::stateDirectory(programDir)))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vorlin! v1.6"));
    setWindowIcon(QIcon(QStringLiteral(":/vorlin/icon.png")));
    setFixedSize(twipsToPixels(kClientWidth), twipsToPixels(kClientHeight));
    setFont(windowFont());
    buildControls();
    buildMenus();
    connectEvents();
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    m_cmdDownload = button(this, "cmdDownload", 120, 120, 6255, 495, kDownloadCaption);

    m_frame1 = place<QGroupBox>(this, "Frame1", 120, 720, 6315, 3975);
    m_frame1->setTitle(QStringLiteral("Save States"));
    label(m_frame1, "Label7", 120, 240, QStringLiteral("Select Game"), true);
    m_games = new QStringListModel(this);
    m_list2 = place<QListView>(m_frame1, "List2", 120, 480, 1935, 1425);
    m_list2->setModel(m_games);
    m_list2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list2->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list2->setUniformItemSizes(true);
    m_list2->viewport()->installEventFilter(this);

    struct SlotPlace {
        const char* label;
        const char* caption;
        const char* box;
        int left, top;
    };
    const SlotPlace slotPlaces[5] = {
        {"Label1", "Slot 1", "slot1", 2160, 240}, {"Label2", "Slot 2", "slot2", 4200, 240},
        {"Label3", "Slot 3", "slot3", 120, 2040},  {"Label4", "Slot 4", "slot4", 2160, 2040},
        {"Label6", "Slot 5", "Slot5", 4200, 2040},
    };
    for (int i = 0; i < 5; ++i) {
        const SlotPlace& s = slotPlaces[i];
        label(m_frame1, s.label, s.left, s.top, QString::fromLatin1(s.caption));
        QWidget* box = place<QWidget>(m_frame1, s.box, s.left, s.top + 240, 1920, 1440);
        box->setAttribute(Qt::WA_OpaquePaintEvent);
        box->installEventFilter(this);
        m_slotBoxes[i] = box;
        // Until the first refresh a box shows its plain background colour.
        m_slotImages[i] = QImage(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32);
        m_slotImages[i].fill(palette().color(QPalette::Base));
    }

    m_txtStatus = place<QLineEdit>(this, "txtStatus", 120, 4800, 6375, 375);
    m_txtStatus->setText(QStringLiteral("Ready"));
    m_txtStatus->setAlignment(Qt::AlignCenter);
    QPalette statusPalette = m_txtStatus->palette();
    statusPalette.setColor(QPalette::Base, statusPalette.color(QPalette::Button));
    m_txtStatus->setPalette(statusPalette);

    m_frame3 = place<QGroupBox>(this, "Frame3", 120, 5280, 6375, 1575);
    m_frame3->setTitle(QStringLiteral("Options"));
    m_cmdRunePSXe =
        button(m_frame3, "cmdRunePSXe", 120, 360, 3015, 495, QStringLiteral("Run state in ePSXe"));
    m_cmdExport = button(m_frame3, "cmdExport", 3240, 360, 3015, 495,
                         QStringLiteral("Export all available slots to BMP's"));
    m_cmdrunepsxe2 = button(m_frame3, "cmdrunepsxe2", 120, 960, 3015, 495,
                            QStringLiteral("Run ALL available states in ePSXe"));
    m_cmdAbout = button(m_frame3, "cmdAbout", 3240, 960, 3015, 495, QStringLiteral("About..."));

    // The placeholder boxes lie below the client area and are never shown;
    // their pictures are loaded on first use.
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "freeslot" + QByteArray::number(i + 1);
        m_freeslots[i] = place<QWidget>(this, name.constData(), 240, 7200, 1980, 1500);
        m_freeslots[i]->hide();
    }

    // Created last so that it lies above the frames it covers.
    m_frame2 = place<QGroupBox>(this, "Frame2", 120, 720, 6375, 6135);
    m_frame2->setTitle(extras::downloadSiteName());
    auto* label8 = place<QLabel>(m_frame2, "Label8", 120, 360, 6135, 615);
    label8->setText(QStringLiteral(
        "To download a save state, simply click on it from the below list. Please note that you "
        "must be connected to the internet for this feature to work! Once downloaded, unzip to "
        "your sstates directory."));
    label8->setAlignment(Qt::AlignCenter);
    label8->setWordWrap(true);
    m_command1 = button(m_frame2, "Command1", 120, 1080, 6135, 255, QStringLiteral("Refresh"));
    m_webBrowser1 = place<QWidget>(m_frame2, "WebBrowser1", 120, 1320, 6135, 4575);
    m_frame2->hide();
}

void Form1::buildMenus()
{
    auto menu = [this](const char* name, const QString& title) {
        auto* m = new QMenu(title, this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    auto item = [this](QMenu* m, const QString& name, const QString& caption, auto handler) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
    };

    m_slotno = menu("slotno", QStringLiteral("Slot Number"));
    const QString launchCaptions[5] = {QStringLiteral("Slot 1"), QStringLiteral("Slot 2"),
                                       QStringLiteral("Slot 3 "), QStringLiteral("Slot 4"),
                                       QStringLiteral("Slot 5")};
    for (int k = 1; k <= 5; ++k) {
        item(m_slotno, QStringLiteral("optslot%1").arg(k), launchCaptions[k - 1],
             [this, k] { LaunchSlot(k); });
    }

    for (int k = 1; k <= 5; ++k) {
        const QByteArray name = "Slot" + QByteArray::number(k * 11);
        QMenu* m = menu(name.constData(), QStringLiteral("Slot%1").arg(k));
        item(m, QStringLiteral("ss%1").arg(k), QStringLiteral("Save Image As..."),
             [this, k] { SaveSlotImage(k); });
        item(m, QStringLiteral("ds%1").arg(k), QStringLiteral("Delete State"),
             [this, k] { DeleteSlotState(k); });
        m_slotMenus[k - 1] = m;
    }
}

void Form1::connectEvents()
{
    connect(m_list2->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { RefreshSlotView(); });
    // Clicking the game already selected draws its slots again, so states the
    // emulator saved in the meantime show up.
    connect(m_list2, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        if (m_pressOnCurrent)
            RefreshSlotView();
        m_pressOnCurrent = false;
    });
    connect(m_cmdRunePSXe, &QPushButton::clicked, this,
            [this] { m_slotno->popup(QCursor::pos()); });
    connect(m_cmdrunepsxe2, &QPushButton::clicked, this, [this] { LaunchAllSlots(); });
    connect(m_cmdExport, &QPushButton::clicked, this, [this] { ExportAllSlots(); });
    connect(m_cmdDownload, &QPushButton::clicked, this, [this] { ToggleDownloadPanel(); });
    connect(m_command1, &QPushButton::clicked, this, [this] { reloadDownloadPage(); });
    connect(m_cmdAbout, &QPushButton::clicked, this, [this] { ShowAbout(); });
}

bool Form1::Load()
{
    sizeSlotBoxes();
    LoadGameList();
    return !m_loadFailed;
}

bool Form1::start()
{
    if (!Load())
        return false;
    // The frame is known only once the native window exists: before that
    // frameGeometry() is the client area alone, and centring that puts the
    // window half a title bar low. The title bar stays on the screen.
    winId();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        QRect frame = geometry().marginsAdded(margins);
        frame.moveCenter(available.center());
        frame.moveTop(std::max(frame.top(), available.top()));
        setGeometry(frame.marginsRemoved(margins));
    }
    show();
    return true;
}

void Form1::sizeSlotBoxes()
{
    // 128 x 96 twips-per-pixel in each direction is 128 x 96 pixels at any
    // density; the window is laid out in logical pixels, so that is the size.
    for (QWidget* box : m_slotBoxes)
        box->setFixedSize(kThumbnailWidth, kThumbnailHeight);
}

void Form1::LoadGameList()
{
    const store::Catalogue catalogue = m_pendingCatalogue.valid()
                                           ? m_pendingCatalogue.get()
                                           : store::readCatalogue(store::stateDirectory(m_programDir));
    m_games->setStringList(catalogue.gameIds);
    // No entry under the keyboard cursor either, so that the first arrow key
    // selects the first game instead of the focus having put the cursor there.
    m_list2->setCurrentIndex(QModelIndex());
    if (catalogue.failure == failure::kPathNotFound) {
        m_platform.messageBox(QStringLiteral(
            "Put this tool in the ePSXe directory! If it is... then you don't have a 'sstates' "
            "directory. Correct this to run program."));
        m_loadFailed = true;
        close();
    }
}

QString Form1::selectedGameId() const
{
    const QModelIndexList rows = m_list2->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

const QImage& Form1::slotImage(int slot) const
{
    return m_slotImages.at(slot - 1);
}

void Form1::setSlotImage(int slot, const QImage& image)
{
    m_slotImages.at(slot - 1) = image;
    m_slotBoxes.at(slot - 1)->update();
}

const QImage& Form1::placeholderImage(int slot) const
{
    QImage& image = m_placeholders.at(slot - 1);
    if (image.isNull()) {
        image = QImage(QStringLiteral(":/vorlin/freeslot%1.png").arg(slot))
                    .convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

void Form1::setStatusText(const QString& text)
{
    m_txtStatus->setText(text);
}

int Form1::slotOfBox(const QObject* box) const
{
    for (int i = 0; i < 5; ++i) {
        if (m_slotBoxes[i] == box)
            return i + 1;
    }
    return 0;
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list2->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* me = static_cast<QMouseEvent*>(event);
            const QModelIndex at = m_list2->indexAt(me->position().toPoint());
            m_pressOnCurrent = at.isValid() && m_list2->selectionModel()->isSelected(at);
        }
        return false;
    }
    const int slot = slotOfBox(watched);
    if (slot == 0)
        return QWidget::eventFilter(watched, event);
    auto* box = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Paint: {
        // Shown at 128 x 96 logical pixels; on a dense screen each image pixel
        // becomes a block of screen pixels, never a blur.
        QPainter painter(box);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(box->rect(), m_slotImages[slot - 1]);
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* me = static_cast<QMouseEvent*>(event);
        m_pressedButton = me->button() == Qt::LeftButton || me->button() == Qt::RightButton
                              ? slot * 16 + int(me->button())
                              : 0;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const bool click = m_pressedButton == slot * 16 + int(me->button()) &&
                           box->rect().contains(me->position().toPoint());
        m_pressedButton = 0;
        if (click)
            m_slotMenus[slot - 1]->popup(QCursor::pos());
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Form1::LaunchSlot(int slot)
{
    launch::LaunchSlot(m_platform, m_programDir, selectedGameId(), slot);
}

void Form1::LaunchAllSlots()
{
    launch::LaunchAllSlots(m_platform, m_programDir, selectedGameId());
}

void Form1::SaveSlotImage(int slot)
{
    exporting::SaveSlotImage(m_platform, this, slotImage(slot));
}

void Form1::DeleteSlotState(int slot)
{
    exporting::DeleteSlotState(m_platform, m_programDir, selectedGameId(), slot,
                               [this] { RefreshSlotView(); });
}

void Form1::ExportAllSlots()
{
    exporting::ExportAllSlots(m_platform, m_programDir, selectedGameId(), m_slotImages);
}

void Form1::ShowAbout()
{
    extras::ShowAbout(m_platform);
}
