/*
 * Turns the download list into the entries of the tray menu, and a single download into the text
 * and picture of its row. build() picks the active downloads with isListed() and titles each
 * through rowTitle(), which joins a shortened title to statusLine(). A row entry carries the
 * download's id and no picture; rowPicture() is a separate call that needs the download and its
 * thumbnail. Text and picture both read the progress through finiteFraction(), so they agree on
 * when it is known. Nothing is kept between calls.
 */
#include "app/shell/StatusMenu.h"

#include "app/shell/WindowManagement.h"
#include "base/TextHelpers.h"
#include "model/DownloadItem.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> finiteFraction(const std::optional<double> &fraction)
{
    if (!fraction || !std::isfinite(*fraction))
        return std::nullopt;
    return std::clamp(*fraction, 0.0, 1.0);
}

// The colours of the download list's progress bars and thumbnails.
const QColor barGreen(0x50, 0xfa, 0x7b);
const QColor barOrange(0xff, 0xb8, 0x6c);
const QColor barGrey(0x62, 0x72, 0xa4);
const QColor placeholder(0x44, 0x47, 0x5a);

} // namespace

QImage StatusMenu::rowPicture(const DownloadItem &item, const QImage &thumbnail)
{
    const QSize size = rowPictureSize;
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The corners outside the clip below are never painted,
    // so they keep this transparent fill.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), size), 5, 5);
    // The clip stays on for everything that follows, so the progress bar at the bottom is rounded
    // at the corners as well.
    painter.setClipPath(rounded);
    if (thumbnail.isNull()) {
        painter.fillRect(picture.rect(), placeholder);
    } else {
        // Filled and cropped in the middle, as the list's thumbnails.
        const QImage scaled = thumbnail.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // The scaled image covers the whole picture, so each offset is zero or negative and the
        // overhang falls outside. A 160×120 thumbnail scales to 80×60 and is drawn at y = (45 -
        // 60) / 2 = -7, which hides 7 rows above and 8 below.
        painter.drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
    }
    const std::optional<double> fraction = finiteFraction(item.fraction());
    // A download that is no longer listed gets no bar, even if it still reports a fraction.
    if (fraction && isListed(item)) {
        const QRect track(0, size.height() - progressBarHeight, size.width(), progressBarHeight);
        // The dark track spans the full width first, so the undone part stays visible over a
        // bright thumbnail; at fraction 0 it is all that shows.
        painter.fillRect(track, QColor(0, 0, 0, 170));
        const QColor tint = item.state().is(DownloadState::converting) ? barOrange
                            : item.state().is(DownloadState::paused)   ? barGrey
                                                                       : barGreen;
        // A fraction of 0.42 gives 0.42 × 80 = 33.6, hence 34 filled pixels. The clamped fraction
        // keeps the bar within the track.
        painter.fillRect(QRect(track.topLeft(), QSize(int(std::round(*fraction * size.width())), track.height())), tint);
    }
    return picture;
}

// The one test for being active: build() uses it to choose rows and rowPicture() to allow a
// progress bar, so a change here affects both.
bool StatusMenu::isListed(const DownloadItem &item)
{
    return item.state().isBusy();
}

QString StatusMenu::moreText(int count)
{
    // The count replaces %n and also selects the plural form in a translation.
    return tr("e altri %n…", nullptr, count);
}

QString StatusMenu::statusLine(const DownloadItem &item)
{
    const std::optional<double> fraction = finiteFraction(item.fraction());
    switch (item.state().kind()) {
    case DownloadState::analyzing:
        return item.statusDetail() ? *item.statusDetail() : tr("Analisi…");
    case DownloadState::queued:
        return tr("In coda");
    case DownloadState::downloading: {
        QStringList parts;
        // The first part is there even without a fraction, so a running download never has an
        // empty status; speed and remaining time are added only when usable.
        parts << (fraction ? formatPercent(*fraction) : tr("Download…"));
        const std::optional<double> speed = item.bytesPerSecond();
        if (speed && std::isfinite(*speed) && *speed > 0)
            parts << formatSpeed(*speed);
        const std::optional<double> eta = item.etaSeconds();
        // Zero, negative and non-finite times are dropped before formatting, and formatETA() may
        // still give no text; in either case the part is left out with its separator.
        if (eta && std::isfinite(*eta) && *eta > 0) {
            if (const std::optional<QString> text = formatETA(*eta))
                parts << tr("mancano %1").arg(*text);
        }
        return parts.join(QStringLiteral(" · "));
    }
    case DownloadState::postprocessing:
        return tr("Elaborazione…");
    case DownloadState::converting:
        if (!fraction)
            return tr("Conversione per i lettori più comuni…");
        // Only %1 is replaced by arg(); the lone percent sign after it is no place marker and
        // stays in the text.
        return tr("Conversione per i lettori più comuni… %1 %").arg(wholePercent(*fraction));
    case DownloadState::paused:
        return fraction ? tr("In pausa") + QStringLiteral(" · ") + formatPercent(*fraction) : tr("In pausa");
    case DownloadState::completed:
    case DownloadState::failed:
    case DownloadState::cancelled:
        break;
    }
    // An empty status tells rowTitle() to leave out the dash.
    return {};
}

QString StatusMenu::rowTitle(const DownloadItem &item)
{
    const QString status = statusLine(item);
    // Long titles are cut in the middle so that the status stays in sight.
    QString title = item.title().simplified();
    // The length is measured after simplified() has collapsed the white space. The cut title has
    // 34 + 1 + 25 = 60 characters, so a title of 100 loses 41 from its middle.
    if (title.size() > 60)
        title = title.left(34) + QStringLiteral("…") + title.right(25);
    if (status.isEmpty())
        return title;
    return title + QStringLiteral(" — ") + status;
}

// Builds the entries in display order. A required update replaces the whole menu; otherwise the
// rows come first, then the commands that apply at this moment.
QList<StatusMenu::Entry> StatusMenu::build(const QList<DownloadItem *> &items,
                                            const std::optional<UpdateGate::Required> &required, bool hasUpdateController)
{
    using Kind = Entry::Kind;
    QList<Entry> menu;
    if (required) {
        const QString version =
            WindowManagement::versionString(required->latestVersion, QString::number(required->latestBuild));
        menu << Entry{Kind::header, Command::none, tr("Aggiornamento obbligatorio"), {}, {}, {}}
             << Entry{Kind::command, Command::requiredUpdate, tr("Aggiorna a Mivelo %1…").arg(version), {},
                      QStringLiteral("software-update-urgent"), {}}
             << Entry{Kind::separator, Command::none, {}, {}, {}, {}}
             << Entry{Kind::command, Command::quit, tr("Esci da Mivelo"), QStringLiteral("q"),
                      QStringLiteral("application-exit"), {}};
        return menu;
    }

    QList<const DownloadItem *> active;
    for (const DownloadItem *item : items) {
        // Null pointers are skipped, and the order of the download list is kept.
        if (item && isListed(*item))
            active << item;
    }
    menu << Entry{Kind::header, Command::none,
                  active.isEmpty() ? tr("Nessun download in corso") : tr("Download in corso"), {}, {}, {}};
    for (qsizetype i = 0; i < active.size() && i < maximumRows; ++i)
        menu << Entry{Kind::row, Command::showDownload, rowTitle(*active[i]), {}, {}, active[i]->id()};
    // With nine active downloads there are six rows and a line for the remaining three; with
    // exactly six there is no such line.
    if (active.size() > maximumRows)
        menu << Entry{Kind::command, Command::showActive, moreText(int(active.size() - maximumRows)), {}, {}, {}};
    menu << Entry{Kind::separator, Command::none, {}, {}, {}, {}}
         << Entry{Kind::command, Command::newDownload, tr("Nuovo download…"), {}, QStringLiteral("list-add"), {}}
         << Entry{Kind::command, Command::dropShelf, tr("Trascina un link o un video…"), {},
                  QStringLiteral("edit-paste"), {}}
         << Entry{Kind::command, Command::openMivelo, tr("Apri Mivelo"), {}, QStringLiteral("window-new"), {}};
    // Both tests look at all active downloads, not just the rows shown, so a paused seventh still
    // brings the resume command. With none active, any_of gives false and neither command appears.
    const bool anyPaused = std::any_of(active.cbegin(), active.cend(),
                                       [](const DownloadItem *item) { return item->state().is(DownloadState::paused); });
    // Every listed state other than paused counts as running here, including queued and
    // converting.
    const bool anyRunning = std::any_of(active.cbegin(), active.cend(),
                                        [](const DownloadItem *item) { return !item->state().is(DownloadState::paused); });
    if (anyRunning)
        menu << Entry{Kind::command, Command::pauseAll, tr("Metti in pausa tutti i download"), {},
                      QStringLiteral("media-playback-pause"), {}};
    if (anyPaused)
        menu << Entry{Kind::command, Command::resumeAll, tr("Riprendi tutti i download"), {},
                      QStringLiteral("media-playback-start"), {}};
    if (hasUpdateController)
        menu << Entry{Kind::command, Command::checkForUpdates, tr("Controlla aggiornamenti…"), {},
                      QStringLiteral("view-refresh"), {}};
    menu << Entry{Kind::command, Command::about, tr("Informazioni su Mivelo"), {}, QStringLiteral("help-about"), {}}
         << Entry{Kind::command, Command::settings, tr("Impostazioni…"), QStringLiteral(","),
                  QStringLiteral("preferences-system"), {}}
         << Entry{Kind::separator, Command::none, {}, {}, {}, {}}
         << Entry{Kind::command, Command::quit, tr("Esci da Mivelo"), QStringLiteral("q"), {}, {}};
    return menu;
}
