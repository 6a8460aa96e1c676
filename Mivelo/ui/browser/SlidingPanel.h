#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <chrono>

// Holds a side panel that enters and leaves by sliding from the trailing
// edge: the holder's width grows from nothing to the content's width (or
// shrinks back) with an ease-out curve, while the content keeps its full
// width and its leading edge at the holder's, so what shows is the panel
// coming in from the side. Hidden once it has slid out.
class SlidingPanel : public QWidget
{
    Q_OBJECT

public:
    // A whole slide (a slide turned round midway takes its share of it).
    static std::chrono::milliseconds duration();
    static void setDuration(std::chrono::milliseconds duration);

    // Takes the content as its child.
    explicit SlidingPanel(QWidget *content, QWidget *parent = nullptr);

    // The content's full width: the holder's width while shown.
    void setContentWidth(int width);
    int contentWidth() const { return m_contentWidth; }

    // Slides in or out; without animation it takes the end state at once.
    void setShown(bool shown, bool animated = true);
    bool isShown() const { return m_shown; }
    // How much of the content shows, 0 to 1.
    double share() const { return m_share; }
    bool isSliding() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply(double share);

    QWidget *m_content;
    QVariantAnimation m_animation;
    int m_contentWidth = 0;
    double m_share = 1;
    bool m_shown = true;
};
