#pragma once

#include "app/shell/AddSheetState.h"
#include "app/shell/AppModel.h"
#include "base/WebAddress.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

class QMimeData;

// The road of the page addresses that reach the application: opened with it
// or handed over by a later start and by "mivelo" links (IncomingRequests),
// pasted, dropped, sent by the Services menu, typed into the quick-add
// window or given to the status menu. It turns them into web page addresses
// (AppModel::normalizedAddress) and either opens the add sheet on one or
// queues them all, asking first about those downloaded already.
//
// It is the only writer of the add sheet's state (AddSheetState, which only
// this class can change): the address the sheet is open on, the text of its
// field, the item it replaces and the video picked in the browser are set
// here and nowhere else. The doors below fill it; the sheet's own view
// hands the user's typing over (editSheet()), takes the pick
// (takeBrowserPick()), reports its work (reportSheetAtWork()), and closes
// through closeSheet().
//
// The add sheet takes one address at a time. Whatever comes for the sheet
// (an address, the address chosen with "choose", text that holds no
// address, a page to download again) and arrives while the sheet is open
// fills it when the sheet is still blank (nothing typed, nothing analysed);
// otherwise it waits, and the waiting addresses open the sheet in turn,
// oldest first, each once the sheet before it has closed. The open sheet
// tells how many wait. A video picked in the browser is the user's own
// choice of the moment: the sheet takes it, and what the sheet showed waits
// first in line.
//
// What was handed over and not dealt with yet (the waiting addresses, the
// one the open sheet was opened on, and what a request from outside handed
// over and its work has not taken yet) is kept in a file of its own,
// written at every change: a quit, a crash or a kill loses none of it, and
// the next start takes it back (resume() opens the sheet on the first). The
// file is the user's only (mode 0600): addresses may carry a name and a
// password. It is a JSON array, oldest first, of the addresses (texts) and
// of the waiting texts without an address ({"text": ...}). It is never
// written through a symbolic link, and a link in its place is not read.
//
// The file is bounded (storeReadLimit entries, storeByteLimit bytes), and
// the same bounds hold for writing and for reading: a newcomer that would
// not fit is refused with fullStoreMessage() (the caller of a request gets
// it as the answer, a user at the window is told), and nothing kept is
// dropped for it.
//
// Main thread only. The model must outlive the router.
class AddressRouter final : public QObject
{
    Q_OBJECT

public:
    // The file of the waiting addresses, in the support folder.
    static constexpr auto storeName = "waiting-addresses.json";
    // The most entries a store holds, and its largest size in bytes: the
    // writer keeps within both, the reader refuses a larger file and reads
    // at most the newest storeReadLimit entries.
    static constexpr qsizetype storeReadLimit = 500;
    static constexpr qint64 storeByteLimit = 4 * 1024 * 1024;

    // Without a store path the waiting addresses live in memory only.
    explicit AddressRouter(AppModel &model, const QString &storePath = QString(), QObject *parent = nullptr);
    ~AddressRouter() override;

    // The intake of addresses from outside. A "mivelo://browse" link opens
    // its page in the built-in browser (the rest is ignored: browsePage()). With
    // "analyzeBeforeDownload" on and exactly one address, the add sheet
    // opens on it (or it fills a blank open sheet, or waits). Otherwise
    // every address is queued, and the list is saved at once. Nothing while
    // a required update is pending.
    void handleURLs(const QStringList &addresses);
    // Text handed over by the Services menu: its addresses, else the add
    // sheet with the text (openSheet()).
    void handleText(const QString &text);
    // The add sheet on a text, whatever "analyzeBeforeDownload" says: a
    // page address chosen to look at, or text without an address. A closed
    // or blank sheet takes it at once; one with something in it keeps that,
    // and the text waits its turn, kept on disk. With `replacing`, queueing
    // from the sheet opened on it removes that item (the list's "download
    // again"). Nothing while a required update is pending; a newcomer the
    // store has no room for is refused, and the user told.
    void openSheet(const QString &text, const std::optional<QUuid> &replacing = std::nullopt);
    // A video picked in the built-in browser: the sheet opens on its page
    // and shows it. An open sheet takes it too; what that sheet showed (a
    // page or a text, unless it is the pick's page) waits first in line.
    void openPick(const AppModel::BrowserPick &pick);
    // The paste command, with the general pasteboard or the one given: its
    // addresses, else the add sheet with its text (openSheet()), else a beep.
    void paste();
    void paste(const QMimeData *pasteboard);
    // The new-download command, with the general pasteboard or the one given.
    void newDownload();
    void newDownload(const QMimeData *pasteboard);
    // The sheet has closed (queued, cancelled, opened in the browser): what
    // it was opened on has been dealt with, and the next that waits comes up.
    void closeSheet();

    // The page a list of addresses from outside opens in the built-in
    // browser: the target of its first "mivelo://browse" link, when that
    // link carries one. Such a list takes the browser's road: nothing of it
    // waits for the add sheet.
    static std::optional<QUrl> browsePage(const QStringList &addresses);

    // --- The open sheet ------------------------------------------------------

    // What the add sheet shows (read only).
    const AddSheetState &sheet() const { return m_sheet; }
    // The user's own typing in the open sheet's field (its view hands it
    // over); nothing while the sheet is closed.
    void editSheet(const QString &text);
    // The open sheet takes the video picked in the browser: the pick is
    // forgotten, and the field shows its page.
    std::optional<AppModel::BrowserPick> takeBrowserPick();
    // The sheet has queued in the place of the item it replaces.
    void forgetReplacedItem();
    // The open sheet is at work (an analysis, a pick being read) or closing:
    // it is not blank, though its field may be empty.
    void reportSheetAtWork(bool atWork);

    // Asks before an address that was downloaded already is downloaded again;
    // true without a question when it was not.
    bool confirmDuplicate(const WebAddress &address);
    bool confirmDuplicate(const QUrl &address) { return confirmDuplicate(WebAddress::fromUrl(address)); }

    // --- Requests from outside ---------------------------------------------

    // What a request handed over, kept in the store from before its answer
    // until its work has taken it (settle()).
    struct Receipt
    {
        bool ok = true;
        // Why it was refused.
        QString refusal;
        QStringList entries;
    };
    // Puts the web page addresses of a request (links unwrapped; anything
    // else is left out), or a text handed over (its addresses, else the
    // text), into the store before the request is answered. Refused, and
    // nothing kept, when the store has no room for it or cannot be written.
    Receipt receiveAddresses(const QStringList &addresses);
    Receipt receiveText(const QString &text);
    // The request's work is done: its addresses are where it put them (the
    // sheet, its waiting list, the saved download list, the browser).
    void settle(const Receipt &receipt);
    // The answer to a newcomer the store has no room for.
    static QString fullStoreMessage();

    // Addresses (and texts) waiting for the add sheet, oldest first.
    const QStringList &waitingAddresses() const { return m_waiting; }
    // Opens the add sheet on the oldest waiting address when the sheet is
    // closed and no required update is pending. The application calls it
    // once its main window is shown; it runs again by itself whenever the
    // sheet closes or the required update goes.
    void resume();
    // The application is ending: the store stays as it is for the next
    // start, whatever the windows do as they close (the open sheet closing
    // now is not the user dealing with its address).
    void keepForNextStart();

    QString storePath() const { return m_storePath; }
    // What a store file holds, in order: the addresses that still read as
    // web page addresses within the bounds of a request, and the waiting
    // texts within those bounds (anything else in the file is left out),
    // each once, at most the newest storeReadLimit of them. None when the
    // file is missing, is a symbolic link or is larger than storeByteLimit;
    // an unreadable file gives none too.
    static QStringList readStore(const QString &path);

signals:
    void waitingAddressesChanged();

private:
    void sheetChanged();
    bool isQueuedForSheet(const QString &text) const;
    void wait(const QString &address, const std::optional<QUuid> &replacing);
    // Opens the sheet on an address handed over (kept until the sheet closes).
    void present(const QString &address, const std::optional<QUuid> &replacing);
    // What the open sheet shows (and the item it replaces) waits first in
    // line, unless it is `except`; false when the store has no room for it.
    bool setAsideShown(const QString &except);
    // An entry of the store as it is written, and its size there.
    struct Entry
    {
        bool storable = false;
        // An address (else a text, written as {"text": ...}).
        bool address = false;
        QJsonValue value;
        qint64 bytes = 0;
    };
    const Entry &entry(const QString &text) const;
    // The entries of the store with these changes, each once, in order
    // (what the reader would leave out is not written), and whether they
    // are within its bounds.
    QStringList storeEntries(const std::optional<QString> &presented, const QStringList &waiting,
                             const QStringList &received) const;
    bool fits(const std::optional<QString> &presented, const QStringList &waiting, const QStringList &received) const;
    bool withinBounds(const QStringList &kept) const;
    // Tells the user at the window that a newcomer was refused.
    void tellRefused();
    Receipt receive(const QStringList &entries);
    // Writes the store; false (with the reason) when it could not.
    bool save(QString *error = nullptr);

    AppModel &m_model;
    AddSheetState m_sheet;
    QString m_storePath;
    QStringList m_waiting;
    // The same, for lookups.
    QSet<QString> m_waitingSet;
    // The items that waiting addresses replace once queued from the sheet.
    QHash<QString, QUuid> m_replacing;
    // The handed-over address the open sheet was opened on or filled with.
    std::optional<QString> m_presented;
    // What requests handed over and their work has not taken yet (each
    // request's entries, repeated when several hand the same).
    QStringList m_received;
    // What the file holds now, and the measure of each entry.
    QStringList m_written;
    mutable QHash<QString, Entry> m_entries;
    bool m_ending = false;
};
