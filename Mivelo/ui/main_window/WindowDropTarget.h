#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class AppModel;
class QMimeData;
class QWidget;

// Makes a widget (the main window's detail column) take drops of page
// addresses, text holding addresses and local files, while clicks,
// scrolling and right clicks keep reaching the list inside it: only drag
// events are handled. While an acceptable drag hovers, it raises
// AppModel::isDropTargeted (the window shows its drop highlight). On a drop
// every local file opens its media-information window and the other
// addresses go to the application model together. Drags started inside the
// application (a download row) are refused.
class WindowDropTarget : public QObject
{
    Q_OBJECT

public:
    using OpenSpecs = std::function<void(const QUrl &file)>;

    // Installs itself on the widget, which then accepts drops. The model
    // must outlive the target.
    WindowDropTarget(QWidget &widget, AppModel &model, OpenSpecs openSpecs, QObject *parent = nullptr);

    void setOpenSpecs(OpenSpecs openSpecs) { m_openSpecs = std::move(openSpecs); }

    // Whether a drag of this content is taken: not one of our own rows,
    // and at least one address or file on it.
    static bool canAccept(const QMimeData *data);
    // The drop of these addresses: files first, each to openSpecs, in order;
    // then the other addresses in one call to the model.
    static void handleDrop(const QList<QUrl> &urls, const OpenSpecs &openSpecs, AppModel &model);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppModel &m_model;
    OpenSpecs m_openSpecs;
};
