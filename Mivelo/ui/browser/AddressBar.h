#pragma once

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
// along the lower edge shows the loading progress; an accent outline shows
// the editing.
class AddressBar : public QWidget
{
    Q_OBJECT

public:
    explicit AddressBar(BrowserModel &browser, QWidget *parent = nullptr);

    // An https address (any case of the scheme).
    static bool isSecure(const std::optional<QUrl> &url);
    // The share of the progress line that is drawn: at least 4 %.
    static double progressShare(double estimatedProgress);

    AddressField *field() const { return m_field; }
    QToolButton *connectionButton() const { return m_connection; }
    QToolButton *reloadButton() const { return m_reload; }
    QToolButton *starButton() const { return m_star; }
    // Whether the reload / stop button is drawn now.
    bool reloadButtonShown() const { return m_reloadShown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();

    BrowserModel &m_browser;
    QToolButton *m_connection;
    AddressField *m_field;
    QToolButton *m_reload;
    QToolButton *m_star;
    bool m_hovering = false;
    bool m_reloadShown = false;
};
