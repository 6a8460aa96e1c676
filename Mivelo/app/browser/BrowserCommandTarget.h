#pragma once

#include <QObject>

// What the "Browser" menu reads and does on the browser window that has the
// focus. A browser window implements it and hands it to BrowserCommands
// while it has the focus; it emits stateChanged() whenever one of the
// readings changes, so the menu follows.
class BrowserCommandTarget : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BrowserCommandTarget() override;

    // A page other than the start page is shown.
    virtual bool hasPage() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The shown page is a favourite.
    virtual bool isFavorite() const = 0;

    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void showStartPage() = 0;
    virtual void toggleFavorite() = 0;
    // Puts the keyboard focus in the address field.
    virtual void requestAddressFocus() = 0;

signals:
    void stateChanged();
};
