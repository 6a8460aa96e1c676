#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class FileManager;
class QLabel;
class QMenu;
class QPushButton;
class UserDefaults;

// The sidebar's footer: "Destinazione" and the download folder's name (its
// full path as the tool tip). A click opens a menu to open the folder (in
// the desktop's file manager) or to choose another one, which is written to
// "destinationPath". Follows the setting when it changes elsewhere.
class DestinationFooter : public QWidget
{
    Q_OBJECT

public:
    // The settings store and the file manager must outlive the footer.
    DestinationFooter(UserDefaults &defaults, FileManager &files, QWidget *parent = nullptr);

    // The folder shown now.
    QUrl folder() const;
    QString shownName() const;
    QPushButton *button() const { return m_button; }
    // The menu of the button, built anew (the caller owns it): its entries
    // act on the folder shown when it was built.
    QMenu *menu(QWidget *parent);

    // The modal folder panel for a download folder, opening at `start`;
    // the chosen folder, or none when cancelled.
    static std::optional<QUrl> chooseDestinationFolder(const QUrl &start, QWidget *parent = nullptr);

private:
    void refresh();

    UserDefaults &m_defaults;
    FileManager &m_files;
    QPushButton *m_button;
    QLabel *m_name;
};
