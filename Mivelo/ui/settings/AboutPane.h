#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The settings' About pane: the application's icon, name and version, the
// privacy, fair-use and support cards, the feedback e-mail, the website and
// the credits. It writes no setting.
class AboutPane : public QWidget
{
    Q_OBJECT

public:
    // Opens an address outside the application (the browser, the mail program).
    using OpenURL = std::function<void(const QUrl &)>;

    // `checksForUpdates`: the build looks for updates on Mivelo's website,
    // which the privacy card then names.
    AboutPane(OpenURL openURL, bool checksForUpdates, QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }
    QPushButton *supportButton() const { return m_support; }
    QPushButton *feedbackButton() const { return m_feedback; }

private:
    OpenURL m_openURL;
    QLabel *m_version = nullptr;
    QPushButton *m_support = nullptr;
    QPushButton *m_feedback = nullptr;
};
