#pragma once

#include "ui/updates/RequiredUpdateView.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class DraculaButton;
class QLineEdit;
class UpdateGate;

// The small "Nuovo download" window ("quickadd"): one field for a page
// address and "Annulla" / "Scarica". "Scarica" (or Return) closes the
// window first and then hands the address to the routing of addresses that
// come from outside the main window. A frameless tool window asked to stay
// on top; each opening starts with an empty, focused field. Its corners are
// rounded: transparent where the desktop composites windows, cut by the
// window's shape on an opaque window where it does not (transparent pixels
// would show black there).
class QuickAddWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int windowWidth = 440;
    using Route = std::function<void(const QStringList &addresses)>;

    // With a gate, the window shows the compact required-update view
    // instead of its field while an update is required.
    explicit QuickAddWindow(Route route, UpdateGate *gate = nullptr, RequiredUpdateView::Actions requiredUpdate = {},
                            QWidget *parent = nullptr);

    // Shows the window (empty, focused), or brings the open one forward.
    void present();

    QLineEdit *field() const { return m_field; }
    DraculaButton *downloadButton() const { return m_download; }
    DraculaButton *cancelButton() const { return m_cancel; }
    // "Scarica" and Return.
    void download();

    // Whether the window is drawn with transparent corners. Decided when it
    // is first presented, from the desktop's compositing (opaque before).
    bool drawsTranslucent() const { return m_translucent; }
    void setTranslucent(bool on);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Route m_route;
    QLineEdit *m_field;
    DraculaButton *m_cancel;
    DraculaButton *m_download;
    QPoint m_dragOffset;
    bool m_translucent = false;
};
