#pragma once

#include "model/MediaCandidate.h"

#include <QWidget>

class AddURLSheet;
class CandidateThumbnail;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// One line of the add sheet's list of several videos: a check box that
// chooses the video, its thumbnail, its editable file name, a line of facts
// (where it was found, its summary or why it is unavailable, "Già scaricato",
// its own folder), its media address for streams and files, its formats and
// a folder menu. It keeps nothing: every choice is the sheet's, and refresh()
// shows the sheet's current values.
class CandidateRow : public QWidget
{
    Q_OBJECT

public:
    CandidateRow(AddURLSheet &sheet, const MediaCandidate &candidate, QWidget *parent = nullptr);

    const MediaCandidate &candidate() const { return m_candidate; }
    void refresh();

    QCheckBox *checkBox() const { return m_check; }
    CandidateThumbnail *thumbnail() const { return m_thumbnail; }
    QLineEdit *nameField() const { return m_name; }
    QWidget *factsLine() const { return m_facts; }
    QComboBox *formatMenu() const { return m_format; }
    QToolButton *folderButton() const { return m_folderButton; }
    QLabel *folderLabel() const { return m_folderLabel; }
    QLabel *downloadedLabel() const { return m_downloaded; }
    QLabel *mediaAddressLabel() const { return m_mediaAddress; }
    // The texts of the format menu's entries (a divider is empty).
    QStringList formatEntries() const;
    // The folder menu's entries, as they are offered now.
    QStringList folderMenuEntries() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggle();
    void showFolderMenu();

    AddURLSheet &m_sheet;
    MediaCandidate m_candidate;
    QCheckBox *m_check;
    CandidateThumbnail *m_thumbnail;
    QLineEdit *m_name;
    QWidget *m_facts;
    QLabel *m_downloaded;
    QLabel *m_folderLabel;
    QLabel *m_mediaAddress = nullptr;
    QComboBox *m_format = nullptr;
    QToolButton *m_folderButton;
};
