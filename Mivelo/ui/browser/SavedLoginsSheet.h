#pragma once

#include "browser/SavedLogins.h"

#include <QDialog>
#include <QList>

class DraculaButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// Every login the browser saved, by site and user name, each with a button
// that deletes it (no confirmation: the password can be saved again at the
// next login). Opened from the settings; "Fine" closes it, and has the keys
// when the sheet opens (DialogKeys). The list is read when the sheet opens
// and after each deletion.
class SavedLoginsSheet : public QDialog
{
    Q_OBJECT

public:
    explicit SavedLoginsSheet(SavedLogins &store, QWidget *parent = nullptr);

    const QList<SavedLogins::Login> &logins() const { return m_logins; }
    // "Elimina" on a row: deletes it and reads the list again.
    void deleteLogin(const SavedLogins::Login &login);
    QLabel *emptyLabel() const { return m_empty; }
    DraculaButton *doneButton() const { return m_done; }

signals:
    // A deletion ended and the list was read again.
    void listReloaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reload();

    SavedLogins &m_store;
    QList<SavedLogins::Login> m_logins;
    QLabel *m_empty = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    DraculaButton *m_done = nullptr;
};
