/*
 * Decides which entries the context menu shows for a set of items. The items are first sorted into
 * those with a file on disk, those whose file is gone and those worth converting, and entries()
 * then appends its entries in a fixed order from these lists and the items' states. Nothing is
 * kept between calls, so the disk and the states are read again each time.
 */
#include "app/main_window/DownloadContextMenu.h"

#include "app/main_window/DownloadRowText.h"
#include "model/DownloadItem.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A URL that is not a local file gives an empty path and so counts as absent.
bool fileIsThere(const DownloadItem *item)
{
    return item->fileURL() && QFileInfo::exists(item->fileURL()->toLocalFile());
}

bool any(const QList<DownloadItem *> &items, std::initializer_list<DownloadState::Case> states)
{
    return std::any_of(items.cbegin(), items.cend(), [&states](const DownloadItem *item) {
        return std::find(states.begin(), states.end(), item->state().kind()) != states.end();
    });
}

} // namespace

QList<DownloadItem *> DownloadContextMenu::present(const QList<DownloadItem *> &items)
{
    QList<DownloadItem *> result;
    for (DownloadItem *item : items) {
        if (item->state().is(DownloadState::completed) && fileIsThere(item))
            result.append(item);
    }
    return result;
}

QList<DownloadItem *> DownloadContextMenu::missing(const QList<DownloadItem *> &items)
{
    QList<DownloadItem *> result;
    for (DownloadItem *item : items) {
        if (item->state().is(DownloadState::completed) && !fileIsThere(item))
            result.append(item);
    }
    return result;
}

QList<DownloadItem *> DownloadContextMenu::convertible(const QList<DownloadItem *> &items, const Context &context)
{
    QList<DownloadItem *> result;
    for (DownloadItem *item : present(items)) {
        // An item already marked missing stays out even if its file is back on disk. hasTask may
        // be unset, and calling an empty std::function throws, so it is tested first.
        if (item->fileMissing() || (context.hasTask && context.hasTask(item)) || !item->videoCodec())
            continue;
        const QString &codec = *item->videoCodec();
        // The match is exact and in lower case. An "av1" file is listed only without hardware
        // decoding, a "vp9" file either way, an "h264" file never.
        const bool needs = (codec == QLatin1String("av1") && !context.hasHardwareAV1Decoder)
                           || codec == QLatin1String("vp9") || codec == QLatin1String("vp8")
                           || codec == QLatin1String("theora");
        if (needs)
            result.append(item);
    }
    return result;
}

QList<DownloadContextMenu::Entry> DownloadContextMenu::entries(const QList<DownloadItem *> &items,
                                                               const Context &context)
{
    QList<Entry> list;
    const QList<DownloadItem *> presentItems = present(items);
    const QList<DownloadItem *> missingItems = missing(items);
    const QList<DownloadItem *> convertibleItems =
        context.conversionAvailable ? convertible(items, context) : QList<DownloadItem *>();

    if (!presentItems.isEmpty()) {
        list << Entry{Kind::open, tr("Apri")};
        list << Entry{Kind::reveal, tr("Mostra nella cartella")};
        list << Entry{Kind::preview, tr("Anteprima")};
        // Counts the files found, not the selection: two completed items with one file gone still
        // get this entry.
        if (presentItems.size() == 1)
            list << Entry{Kind::showSpecs, tr("Mostra specifiche")};
        // The codec can be named only when a single item would be converted; convertible() has
        // already made sure that it has one.
        if (convertibleItems.size() == 1) {
            list << Entry{Kind::convert, tr("Converti da %1 a HEVC per i lettori più comuni")
                                             .arg(DownloadRowText::codecDisplayName(*convertibleItems.first()->videoCodec()))};
        } else if (convertibleItems.size() > 1) {
            list << Entry{Kind::convert, tr("Converti in HEVC per i lettori più comuni")};
        }
        list << Entry{Kind::divider, QString()};
    }
    if (items.size() == 1)
        list << Entry{Kind::rename, tr("Rinomina…")};
    // One matching item is enough for a state entry, so a failed item selected with a running one
    // brings retry, pause and cancel together.
    if (any(items, {DownloadState::failed, DownloadState::cancelled}))
        list << Entry{Kind::retry, tr("Riprova")};
    if (!missingItems.isEmpty())
        list << Entry{Kind::downloadAgain, tr("Scarica di nuovo…")};
    if (any(items, {DownloadState::analyzing, DownloadState::queued, DownloadState::downloading,
                    DownloadState::postprocessing}))
        list << Entry{Kind::pause, tr("Metti in pausa")};
    if (any(items, {DownloadState::paused}))
        list << Entry{Kind::resume, tr("Riprendi")};
    if (any(items, {DownloadState::analyzing, DownloadState::queued, DownloadState::downloading,
                    DownloadState::postprocessing, DownloadState::paused}))
        list << Entry{Kind::cancel, tr("Annulla download")};
    if (any(items, {DownloadState::converting}))
        list << Entry{Kind::cancelConversion, tr("Annulla conversione…")};
    // An empty selection reaches this point too and takes the plural text; its whole menu is this
    // entry, a divider and the removal.
    list << Entry{Kind::copyAddresses,
                  items.size() == 1 ? tr("Copia indirizzo della pagina") : tr("Copia indirizzi delle pagine")};
    if (items.size() == 1) {
        list << Entry{Kind::openPage, tr("Apri pagina nel browser")};
        if (QFileInfo::exists(items.first()->logURL().toLocalFile()))
            list << Entry{Kind::showLog, tr("Mostra registro")};
    }
    list << Entry{Kind::divider, QString()};
    list << Entry{Kind::remove, tr("Rimuovi dall'elenco"), true};
    return list;
}
