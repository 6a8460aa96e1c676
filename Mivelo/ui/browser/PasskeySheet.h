#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class DialogKeys;
class DraculaButton;
class QFileDialog;
class QLabel;

// The sheet shown when a page asked for a passkey: the built-in browser
// cannot use passkeys, so it explains that, and offers to open the page in
// the desktop's default browser, where the user can sign in with the
// passkey. With an importer it also offers the site's cookies of a Safari
// cookie file that the user picks ("Importa i cookie di Safari…"): only the
// file chosen is read, only when the user asks. "Chiudi" (Escape) closes it.
// Return presses the button that has the keys (DialogKeys); none answers it
// before the user puts the keys on one.
// A dialog modal to its window; a browser window shows it inside itself,
// over the panel (BrowserLoginSheets).
class PasskeySheet : public QDialog
{
    Q_OBJECT

public:
    // Opens an address in the desktop's default browser; by default the
    // process's file manager (DesktopServices::standard()) does.
    using Opener = std::function<void(const QUrl &)>;
    // Sets the site's cookies of a Safari cookie file into the browser: the
    // number set, or none when the file cannot be read.
    using Importer = std::function<QCoro::Task<int>(const QString &file)>;

    PasskeySheet(const QUrl &page, const QString &host, QWidget *parent = nullptr, Opener open = {});

    // Offers the import; `imported` runs after an import that set cookies
    // (also when the sheet was closed meanwhile), then the sheet closes.
    void setImporter(Importer importer, std::function<void()> imported);

    // "Apri nel browser predefinito": opens the page there and closes.
    void openInSystemBrowser();
    // "Importa i cookie di Safari…": asks for the file, then imports it.
    void chooseCookieFile();
    // Imports the file (what the file dialog's choice starts).
    void importCookieFile(const QString &file);

    const QString &host() const { return m_host; }
    DraculaButton *openButton() const { return m_open; }
    DraculaButton *closeButton() const { return m_close; }
    DraculaButton *importButton() const { return m_import; }
    DialogKeys *keys() const { return m_keys; }
    // The file dialog while it is open.
    QFileDialog *fileDialog() const;
    // The outcome of the last import, and whether it is a failure.
    QString resultText() const;
    bool resultIsError() const { return m_resultIsError; }

    // The texts of the outcomes.
    static QString unreadableFileText();
    static QString noLoginText(const QString &host);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QCoro::Task<void> runImport(QPointer<PasskeySheet> sheet, Importer importer,
                                       std::function<void()> imported, QString file);
    void showResult(const QString &text, bool isError);

    QUrl m_page;
    QString m_host;
    Opener m_opener;
    Importer m_importer;
    std::function<void()> m_imported;
    DraculaButton *m_open = nullptr;
    DraculaButton *m_close = nullptr;
    DraculaButton *m_import = nullptr;
    QWidget *m_importBox = nullptr;
    QLabel *m_result = nullptr;
    DialogKeys *m_keys = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    bool m_resultIsError = false;
};
