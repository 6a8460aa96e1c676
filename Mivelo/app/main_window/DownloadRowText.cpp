/*
 * Turns a download item into everything its list row shows, reading the item afresh on each call
 * and storing nothing. content() is the entry for a whole row: it looks up the log of a failed
 * item, then takes the text from statusLine(), the bar from barVisible() and the item's fraction,
 * and the actions from buttons(), each switching on the same state. Status texts are collected as
 * a list of parts and joined last, so an absent value leaves no stray separator. User parts of
 * addresses are removed in content() alone; the single text functions return them as they are.
 */
#include "app/main_window/DownloadRowText.h"

#include "base/TextHelpers.h"
#include "model/DownloadItem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {

const QString dashJoiner = QStringLiteral(" — ");
const QString dotJoiner = QStringLiteral(" · ");

// "<a> di <b>": the downloaded amount of the total.
QString amountOfTotal(qint64 downloaded, qint64 total)
{
    // A free function has no tr() of the class, so the translation context is named by hand and
    // has to match the class name. In an English locale, 1500000 of 3000000 bytes gives "1.5 MB di
    // 3.0 MB".
    return QCoreApplication::translate("DownloadRowText", "%1 di %2").arg(DownloadRowText::byteText(downloaded), DownloadRowText::byteText(total));
}

// A total of zero or less counts as unknown, so no text reads "… di 0".
bool knownTotal(const DownloadItem &item)
{
    return item.totalBytes() && *item.totalBytes() >= 1;
}

} // namespace

QString DownloadRowText::byteText(qint64 bytes)
{
    // One decimal and powers of 1000, written with the digits and decimal sign of the default
    // locale: 1500000 becomes "1.5 MB" in English.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString DownloadRowText::codecDisplayName(const QString &codec)
{
    // Keys are matched exactly and in lower case. A name that is not listed is only put in
    // capitals, so "aac" becomes "AAC".
    static const QHash<QString, QString> names = {
        {QStringLiteral("av1"), QStringLiteral("AV1")},   {QStringLiteral("vp9"), QStringLiteral("VP9")},
        {QStringLiteral("vp8"), QStringLiteral("VP8")},   {QStringLiteral("theora"), QStringLiteral("Theora")},
        {QStringLiteral("hevc"), QStringLiteral("HEVC")}, {QStringLiteral("h264"), QStringLiteral("H.264")},
    };
    return names.value(codec, codec.toUpper());
}

std::optional<QString> DownloadRowText::resolutionText(std::optional<int> width, std::optional<int> height)
{
    if (!width || !height || *width < 1 || *height < 1)
        return std::nullopt;
    // The shorter side names the resolution, so a portrait video of 1080 × 1920 reads "1080p" just
    // like a landscape one of 1920 × 1080.
    const int shorter = std::min(*width, *height);
    // The bounds lie a little under the usual 2160 and 4320, so slightly cropped pictures keep
    // their name: 2100 and 4299 read "4K", 4300 reads "8K", while 2099 is written out as "2099p".
    if (shorter > 4299)
        return QStringLiteral("8K");
    if (shorter >= 2100)
        return QStringLiteral("4K");
    return QString::number(shorter) + u'p';
}

QString DownloadRowText::downloadText(const DownloadItem &item)
{
    QStringList parts;
    if (item.statusDetail())
        parts << *item.statusDetail();
    // Until a first byte is counted the percentage stands in for the amount. After that it gives
    // way to "x di y", or to the bare amount while the total is unknown.
    if (item.downloadedBytes() < 1) {
        if (item.fraction())
            parts << formatPercent(*item.fraction());
    } else if (knownTotal(item)) {
        parts << amountOfTotal(item.downloadedBytes(), *item.totalBytes());
    } else {
        parts << byteText(item.downloadedBytes());
    }
    // A speed that is zero, negative, infinite or not a number is left out instead of being
    // formatted.
    if (item.bytesPerSecond() && std::isfinite(*item.bytesPerSecond()) && *item.bytesPerSecond() > 0)
        parts << formatSpeed(*item.bytesPerSecond());
    if (item.etaSeconds() && *item.etaSeconds() > 0) {
        // formatETA() may return nothing for a value it does not express; the line then simply has
        // no remaining time.
        if (const std::optional<QString> eta = formatETA(*item.etaSeconds()))
            parts << tr("%1 rimanenti").arg(*eta);
    }
    // No detail, amount, percentage, speed or remaining time is known yet, so the row shows that
    // the connection is being made.
    if (parts.isEmpty())
        return tr("Connessione…");
    return parts.join(dashJoiner);
}

QString DownloadRowText::pauseText(const DownloadItem &item)
{
    QStringList parts{tr("In pausa")};
    // Here the amount needs both a first byte and a known total; otherwise the percentage is
    // tried, and with neither the line is just "In pausa". Bytes without a total are not shown,
    // unlike in downloadText().
    if (item.downloadedBytes() >= 1 && knownTotal(item))
        parts << amountOfTotal(item.downloadedBytes(), *item.totalBytes());
    else if (item.fraction())
        parts << formatPercent(*item.fraction());
    return parts.join(dotJoiner);
}

QString DownloadRowText::completionText(const DownloadItem &item)
{
    QStringList parts;
    if (item.fileURL()) {
        // Only the text after the last dot of the path counts, so "clip.tar.gz" gives "GZ"; a name
        // without a dot adds no part.
        const QString extension = QFileInfo(item.fileURL()->path()).suffix();
        if (!extension.isEmpty())
            parts << extension.toUpper();
    }
    if (item.totalBytes() && *item.totalBytes() > 0)
        parts << byteText(*item.totalBytes());
    // Resolution and codec share one part, joined by a space. An MP4 of 1500000000 bytes, 1920 ×
    // 1080 in h264, reads "MP4 · 1.5 GB · 1080p H.264" in English.
    QStringList quality;
    if (const std::optional<QString> resolution = resolutionText(item.videoWidth(), item.videoHeight()))
        quality << *resolution;
    if (item.videoCodec())
        quality << codecDisplayName(*item.videoCodec());
    if (!quality.isEmpty())
        parts << quality.join(u' ');
    if (parts.isEmpty())
        return tr("Completato");
    return parts.join(dotJoiner);
}

QString DownloadRowText::firstFailureLine(const QString &message)
{
    // Only the text before the first line break is looked at: a message that starts with a break
    // gets the generic text even when later lines say more. Trimming also drops a carriage return
    // left at the end.
    const QString first = message.section(u'\n', 0, 0).trimmed();
    if (first.isEmpty())
        return tr("Download non riuscito: i dettagli sono nel registro.");
    return first;
}

QString DownloadRowText::statusLine(const DownloadItem &item)
{
    const DownloadState &state = item.state();
    // There is no default label: each listed state returns by itself, and the empty string after
    // the switch serves only a value outside the list.
    switch (state.kind()) {
    case DownloadState::analyzing:
        return item.statusDetail() ? *item.statusDetail() : tr("Analisi della pagina…");
    case DownloadState::queued:
        return tr("In coda · %1").arg(item.displayHost());
    case DownloadState::downloading:
        return downloadText(item);
    case DownloadState::postprocessing:
        return item.statusDetail() ? *item.statusDetail() : tr("Elaborazione…");
    case DownloadState::converting:
        if (item.fraction())
            return tr("Conversione per i lettori più comuni… %1 %").arg(wholePercent(*item.fraction()));
        return tr("Conversione per i lettori più comuni…");
    case DownloadState::paused:
        return pauseText(item);
    case DownloadState::completed:
        // Checked before the completion text, which would otherwise describe a file that is no
        // longer there.
        if (item.fileMissing())
            return tr("File non trovato: spostato o eliminato");
        return completionText(item);
    case DownloadState::failed:
        return firstFailureLine(state.failureMessage());
    case DownloadState::cancelled:
        return tr("Annullato · %1").arg(item.displayHost());
    }
    return QString();
}

// Running states show the bar even without a fraction, as an indeterminate one. A paused item
// shows it only with a fraction to stand still at.
bool DownloadRowText::barVisible(const DownloadItem &item)
{
    switch (item.state().kind()) {
    case DownloadState::analyzing:
    case DownloadState::downloading:
    case DownloadState::postprocessing:
    case DownloadState::converting:
        return true;
    case DownloadState::paused:
        return item.fraction().has_value();
    default:
        return false;
    }
}

QList<DownloadRowText::Button> DownloadRowText::buttons(const DownloadItem &item, bool logExists)
{
    const Button pause{Action::pause, tr("Metti in pausa"), QStringLiteral("pause.circle.fill")};
    const Button cancel{Action::cancel, tr("Annulla"), QStringLiteral("xmark.circle.fill")};
    const Button retry{Action::retry, tr("Riprova"), QStringLiteral("arrow.clockwise.circle.fill")};
    switch (item.state().kind()) {
    case DownloadState::analyzing:
    case DownloadState::queued:
    case DownloadState::downloading:
    case DownloadState::postprocessing:
        return {pause, cancel};
    // A conversion offers no pause, and its cancel is an action of its own, so the receiver can
    // tell it from cancelling a download.
    case DownloadState::converting:
        return {{Action::cancelConversion, tr("Annulla conversione…"), QStringLiteral("xmark.circle.fill")}};
    case DownloadState::paused:
        return {{Action::resume, tr("Riprendi"), QStringLiteral("play.circle.fill")}, cancel};
    case DownloadState::completed: {
        // Without the file, showing its specifications or its folder has no target; removing the
        // row is all that is offered.
        if (item.fileMissing())
            return {{Action::remove, tr("Rimuovi dall'elenco"), QStringLiteral("trash.circle.fill")}};
        QList<Button> list;
        if (item.fileURL())
            list << Button{Action::showSpecs, tr("Mostra specifiche"), QStringLiteral("info.circle.fill")};
        list << Button{Action::reveal, tr("Mostra nella cartella"), QStringLiteral("magnifyingglass.circle.fill")};
        return list;
    }
    case DownloadState::cancelled:
        return {retry};
    case DownloadState::failed: {
        QList<Button> list;
        // The log button comes before the retry and only when the caller found the log file.
        if (logExists)
            list << Button{Action::showLog, tr("Mostra registro"), QStringLiteral("list.bullet.circle.fill")};
        list << retry;
        return list;
    }
    }
    return {};
}

DownloadRowText::Content DownloadRowText::content(const DownloadItem &item)
{
    bool logExists = false;
    // The disk is asked for the log only in the failed state, the one whose buttons depend on it,
    // so frequent updates of a running item skip this lookup.
    if (item.state().is(DownloadState::failed))
        logExists = QFileInfo::exists(item.logURL().toLocalFile());
    return content(item, logExists);
}

DownloadRowText::Content DownloadRowText::content(const DownloadItem &item, bool logExists)
{
    Content c;
    // Addresses in a title or a message show no user part.
    c.title = withoutUserInfo(item.title());
    c.status = withoutUserInfo(statusLine(item));
    const DownloadState::Case kind = item.state().kind();
    switch (kind) {
    case DownloadState::downloading:
    case DownloadState::converting:
        // Digits of equal width keep the line from shifting while its figures change.
        c.monospacedDigits = true;
        break;
    case DownloadState::paused:
        c.monospacedDigits = true;
        c.statusSymbol = QStringLiteral("pause.circle.fill");
        c.statusTint = Tint::secondary;
        break;
    case DownloadState::completed:
        if (item.fileMissing()) {
            c.statusSymbol = QStringLiteral("exclamationmark.triangle.fill");
            c.statusTint = Tint::orange;
            // The full path tells where the missing file used to be; for a file that is present
            // the tool tip below gives only its name.
            c.tooltip = item.fileURL() ? item.fileURL()->toLocalFile() : QString();
        } else {
            c.statusSymbol = QStringLiteral("checkmark.circle.fill");
            c.statusTint = Tint::green;
            c.tooltip = item.fileURL() ? QFileInfo(item.fileURL()->path()).fileName() : QString();
        }
        break;
    case DownloadState::failed:
        c.statusSymbol = QStringLiteral("exclamationmark.triangle.fill");
        c.statusTint = Tint::red;
        // Takes the status already set above, so the tool tip too is without user parts. The
        // status must therefore be assigned before this switch.
        c.tooltip = c.status;
        break;
    default:
        break;
    }

    c.barVisible = barVisible(item);
    // The bar moves in steps of a thousandth: finer changes are not drawn.
    if (item.fraction() && std::isfinite(*item.fraction()))
        c.barValue = std::round(std::clamp(*item.fraction(), 0.0, 1.0) * 1000.0) / 1000.0;
    // Relies on the bar value set just above, which stays empty for an absent or non-finite
    // fraction. That value is rounded: 0.12341 and 0.12349 both become 0.123, so the two contents
    // compare equal in their bar.
    c.slidingBar = kind == DownloadState::converting && !c.barValue;
    c.barTint = kind == DownloadState::converting ? Tint::orange : kind == DownloadState::paused ? Tint::comment : Tint::green;

    c.thumbnailURL = item.thumbnailURL();
    // The file's address is passed on only once the item is completed; in other states the
    // thumbnail has just the remote picture to go by.
    if (kind == DownloadState::completed) {
        c.thumbnailFile = item.fileURL();
        c.thumbnailMissing = item.fileMissing();
    }
    c.buttons = buttons(item, logExists);
    return c;
}
