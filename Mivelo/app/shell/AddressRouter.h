#pragma once

#include "base/WebAddress.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class AppModel;
class QMimeData;

// The road of the page addresses that reach the application: opened with it
// or handed over by a later start and by "mivelo" links (IncomingRequests),
// pasted, dropped, sent by the Services menu, typed into the quick-add
// window or given to the status menu. It turns them into web page addresses
// (AppModel::normalizedAddress) and either opens the add sheet on one or
// queues them all, asking first about those downloaded already.
//
// The add sheet takes one address at a time. Whatever comes for the sheet
// (an address, the address chosen with "choose", text that holds no
// address) and arrives while the sheet is open fills it when the sheet is
// still blank (nothing typed, nothing analysed); otherwise it waits, and the
// waiting addresses open the sheet in turn, oldest first, each once the
// sheet before it has closed. The open sheet tells how many wait.
//
// What was handed over and not dealt with yet (the waiting addresses, and
// the one the open sheet was opened on) is kept in a file of its own,
// written at every change: a quit, a crash or a kill loses none of it, and
// the next start takes it back (resume() opens the sheet on the first). The
// file is the user's only (mode 0600): addresses may carry a name and a
// password. It is a JSON array, oldest first, of the addresses (texts) and
// of the waiting texts without an address ({"text": ...}). It is never
// written through a symbolic link, and a link in its place is not read.
//
// Main thread only. The model must outlive the router.
class AddressRouter final : public QObject
{
    Q_OBJECT

public:
    // The file of the waiting addresses, in the support folder.
    static constexpr auto storeName = "waiting-addresses.json";

    // Without a store path the waiting addresses live in memory only.
    explicit AddressRouter(AppModel &model, const QString &storePath = QString(), QObject *parent = nullptr);
    ~AddressRouter() override;

    // The intake of addresses from outside. A "mivelo://browse" link opens
    // its page in the built-in browser (the rest is ignored). With
    // "analyzeBeforeDownload" on and exactly one address, the add sheet
    // opens on it (or it fills a blank open sheet, or waits). Otherwise
    // every address is queued. Nothing while a required update is pending.
    void handleURLs(const QStringList &addresses);
    // Text handed over by the Services menu: its addresses, else the add
    // sheet with the text (openSheet()).
    void handleText(const QString &text);
    // The add sheet on a text, whatever "analyzeBeforeDownload" says: a
    // page address chosen to look at, or text without an address. A closed
    // or blank sheet takes it at once; one with something in it keeps that,
    // and the text waits its turn, kept on disk. Nothing while a required
    // update is pending.
    void openSheet(const QString &text);
    // The paste command, with the general pasteboard or the one given.
    void paste();
    void paste(const QMimeData *pasteboard);
    // The new-download command, with the general pasteboard or the one given.
    void newDownload();
    void newDownload(const QMimeData *pasteboard);

    // Asks before an address that was downloaded already is downloaded again;
    // true without a question when it was not.
    bool confirmDuplicate(const WebAddress &address);
    bool confirmDuplicate(const QUrl &address) { return confirmDuplicate(WebAddress::fromUrl(address)); }

    // The most entries a store gives back: the newest ones.
    static constexpr qsizetype storeReadLimit = 500;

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
    // file is missing or is a symbolic link; an unreadable file gives none
    // too.
    static QStringList readStore(const QString &path);

signals:
    void waitingAddressesChanged();

private:
    void sheetChanged();
    bool isQueuedForSheet(const QString &text) const;
    void wait(const QString &address);
    // Opens the sheet on an address handed over (kept until the sheet closes).
    void present(const QString &address);
    void save();

    AppModel &m_model;
    QString m_storePath;
    QStringList m_waiting;
    // The same, for lookups.
    QSet<QString> m_waitingSet;
    // The handed-over address the open sheet was opened on or filled with.
    std::optional<QString> m_presented;
    bool m_ending = false;
};
