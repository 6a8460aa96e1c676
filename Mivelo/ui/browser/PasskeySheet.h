#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class DraculaButton;

// The sheet shown when a page asked for a passkey: the built-in browser
// cannot use passkeys, so it explains that, and offers to open the page in
// the desktop's default browser, where the user can sign in with the
// passkey. Nothing of another browser is read. "Chiudi" (Escape) closes it.
// Window-modal over the browser window.
class PasskeySheet : public QDialog
{
    Q_OBJECT

public:
    // Opens an address in the desktop's default browser.
    using Opener = std::function<void(const QUrl &)>;

    PasskeySheet(const QUrl &page, const QString &host, QWidget *parent = nullptr, Opener open = {});

    // "Apri nel browser predefinito": opens the page there and closes.
    void openInSystemBrowser();
    const QString &host() const { return m_host; }
    DraculaButton *openButton() const { return m_open; }
    DraculaButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUrl m_page;
    QString m_host;
    Opener m_opener;
    DraculaButton *m_open = nullptr;
    DraculaButton *m_close = nullptr;
};
