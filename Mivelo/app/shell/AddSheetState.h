#pragma once

#include "app/shell/AppModel.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// What the add sheet shows, as the application holds it: whether the sheet
// is open and on what (address()), the text of its address field (text()),
// the item that queueing from it replaces, and a video picked in the
// built-in browser that waits for it.
//
// Only the address router changes it (AddressRouter, its one friend): every
// door to the sheet, the sheet's own view included, takes the router's
// road, where a sheet in use keeps what it shows. Everyone else reads it
// and hears its changes. The router makes the one instance and keeps it.
//
// Main thread only.
class AddSheetState final : public QObject
{
    Q_OBJECT

public:
    // While present, the add sheet is shown over the main window: the
    // address (or the text without one) it was opened on or filled with.
    const std::optional<QString> &address() const { return m_address; }
    // The text of the open sheet's address field: what the sheet was opened
    // on, then what the user made of it. Empty while the sheet is closed.
    const QString &text() const { return m_text; }
    // The item the open sheet replaces: queueing from the sheet removes it.
    const std::optional<QUuid> &replacingItemID() const { return m_replacingItemID; }
    // A video picked in the browser that waits for the sheet to take it.
    const std::optional<AppModel::BrowserPick> &browserPick() const { return m_browserPick; }
    // The open sheet shows nothing yet: a blank field, no analysis, no video
    // picked in the browser. False while the sheet is closed.
    bool isBlank() const;

signals:
    // The sheet opened, was filled anew, or closed.
    void addressChanged();
    void textChanged();
    void browserPickChanged();

private:
    friend class AddressRouter;

    explicit AddSheetState(QObject *parent = nullptr);

    // Opens the sheet on the text, or fills the open one with it anew (it
    // is told even when the text is the one it was opened on: the user may
    // have cleared the field since). The field shows the text.
    void open(const QString &address);
    // The sheet has gone: its field, its work and the item it replaced go
    // with it.
    void close();
    void setText(const QString &text);
    void setReplacingItemID(const std::optional<QUuid> &id) { m_replacingItemID = id; }
    // A pick equal to the stored one (another page title) is stored without
    // a notification.
    void setBrowserPick(const std::optional<AppModel::BrowserPick> &pick);
    // The sheet is at work (an analysis, a pick being read) or closing.
    void setAtWork(bool atWork) { m_atWork = atWork; }

    std::optional<QString> m_address;
    QString m_text;
    std::optional<QUuid> m_replacingItemID;
    std::optional<AppModel::BrowserPick> m_browserPick;
    bool m_atWork = false;
};
