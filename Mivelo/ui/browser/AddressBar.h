#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class AddressField;
class BrowserModel;
class QLabel;
class QToolButton;
class QUrl;

// The capsule of the browser's toolbar: the connection sign (padlock,
// warning, or a magnifying glass while there is no page or the user types),
// the address field, and, while a page is shown and the user is not typing,
// the reload / stop button (seen on hover and while loading) and the
// favourite star, which follows the library whoever changes it. A green line
// along the lower edge shows the loading progress (its length glides to each
// new value in 0.25 s, and it fades in and out with the loading in 0.4 s); an
// accent outline shows the editing.
class AddressBar : public QWidget
{
    Q_OBJECT

public:
    explicit AddressBar(BrowserModel &browser, QWidget *parent = nullptr);

    // The share of the progress line that is drawn: at least 4 %.
    static double progressShare(double estimatedProgress);

    AddressField *field() const { return m_field; }
    QToolButton *connectionButton() const { return m_connection; }
    QToolButton *reloadButton() const { return m_reload; }
    QToolButton *starButton() const { return m_star; }
    // Whether the reload / stop button is drawn now.
    bool reloadButtonShown() const { return m_reloadShown; }
    // The progress line as drawn now: its share of the length, its opacity.
    double drawnProgress() const { return m_drawnProgress; }
    double progressOpacity() const { return m_progressOpacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();
    void progressChanged();
    void loadingChanged();

    BrowserModel &m_browser;
    QToolButton *m_connection;
    AddressField *m_field;
    QToolButton *m_reload;
    QToolButton *m_star;
    bool m_hovering = false;
    bool m_reloadShown = false;
    double m_drawnProgress = 0.04;
    double m_progressOpacity = 0;
    QVariantAnimation m_progressAnimation;
    QVariantAnimation m_fadeAnimation;
};
