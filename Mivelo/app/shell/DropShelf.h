#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <optional>

class QTimer;

// The drop shelf: a small always-on-top card "Rilascia qui" that takes page
// addresses and media files dropped on it, as the tray item would if trays
// took drops (they do not on this desktop). It is opened from the tray's
// menu, placed at the top right of the screen (under the tray icon when the
// desktop tells where that is), and goes away after a drop, on Escape, or
// 1.5 s after a drag leaves it without coming back.
//
// This is the shelf's state and placement; the window shows it and reports
// drags, drops and the end of its fade. What a drop may hold and what it
// does are the tray controller's (canAcceptDrop, handleDrop).
//
// Main thread only.
class DropShelf : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool targeted READ isTargeted NOTIFY targetedChanged)

public:
    enum class Phase {
        neverShown,
        shown,     // on screen (fading in, then at full opacity)
        fadingOut, // going away; a show() brings it back
        hidden,    // off screen, kept for the next show()
    };
    Q_ENUM(Phase)

    // One screen: its whole area and the part windows may use.
    struct Screen
    {
        QRect geometry;
        QRect available;
    };

    static constexpr QSize panelSize{342, 92};
    static constexpr int margin = 4;
    static constexpr std::chrono::milliseconds defaultHideAfterExit{1500};
    static constexpr std::chrono::milliseconds fadeInDuration{120};
    static constexpr std::chrono::milliseconds fadeOutDuration{150};

    explicit DropShelf(QObject *parent = nullptr);
    ~DropShelf() override;

    static DropShelf &shared();

    Phase phase() const { return m_phase; }
    bool isTargeted() const { return m_targeted; }
    bool wantsVisible() const { return m_wantsVisible; }
    // A hide is scheduled (a drag left the shelf).
    bool isHidePending() const;

    // The top-left corner of the shelf: on the screen holding the anchor's
    // centre (else `primary`, else the first); without an anchor at the top
    // right of its usable area, with one under the anchor; always `margin`
    // inside the usable area. Nothing without any screen.
    static std::optional<QPoint> placement(const QList<Screen> &screens, int primary, std::optional<QRect> anchor);

    // Shows the shelf, or keeps it shown. True when the window must be
    // placed and faded in (it was not meant to be visible before).
    bool show();
    // Hides it (fading out). Safe when never shown.
    void hide();
    // The window's fade-out ended: off screen unless shown again meanwhile.
    void fadeOutFinished();

    // A drag came over the shelf, and whether it can be dropped.
    void dragEntered(bool accepted);
    // The drag left: the shelf goes after the delay unless it comes back.
    void dragExited();
    // Something was dropped (the window hands it on after this).
    void dropped();
    void escapePressed();

    void setHideAfterExit(std::chrono::milliseconds delay);

signals:
    void phaseChanged();
    void targetedChanged();

private:
    void setPhase(Phase phase);
    void setTargeted(bool targeted);

    Phase m_phase = Phase::neverShown;
    bool m_targeted = false;
    bool m_wantsVisible = false;
    QTimer *m_hideTimer;
};
