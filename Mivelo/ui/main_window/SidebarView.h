#pragma once

#include "model/SidebarFilter.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class AppModel;
class DestinationFooter;
class QButtonGroup;
class QLabel;
class QueueSummary;
class FileManager;
class SidebarFilterButton;
class SupportButton;
class UserDefaults;

// The main window's left column: who the application is (its icon, name
// and version), the four list filters with their counts, the support
// button and the download folder. Choosing a filter sets
// AppModel::sidebarSelection; one filter is always chosen.
class SidebarView : public QWidget
{
    Q_OBJECT

public:
    // The collaborators must outlive the view. The support page and the
    // download folder open through the file manager.
    SidebarView(AppModel &model, QueueSummary &summary, UserDefaults &defaults, FileManager &files,
                QWidget *parent = nullptr);

    // The maker's support page; without one the support button is hidden.
    void setSupportAddress(const std::optional<QUrl> &address);

    SidebarFilterButton *filterButton(SidebarFilter filter) const;
    DestinationFooter *footer() const { return m_footer; }
    SupportButton *supportButton() const { return m_support; }
    QLabel *nameLabel() const { return m_name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshCounts();
    void selectionChanged();

    AppModel &m_model;
    QueueSummary &m_summary;
    FileManager &m_files;
    QList<SidebarFilterButton *> m_filters;
    QButtonGroup *m_group;
    QLabel *m_name;
    SupportButton *m_support;
    DestinationFooter *m_footer;
    std::optional<QUrl> m_supportAddress;
};
