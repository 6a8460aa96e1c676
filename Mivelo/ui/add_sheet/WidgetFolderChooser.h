#pragma once

#include "app/add_sheet/FolderChooser.h"

#include <QPointer>
#include <QWidget>

// The desktop's folder panel, modal over a window, for the add sheet.
class WidgetFolderChooser final : public FolderChooser
{
public:
    explicit WidgetFolderChooser(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    std::optional<QUrl> chooseDestinationFolder(const QUrl &start) override;

private:
    QPointer<QWidget> m_parent;
};
