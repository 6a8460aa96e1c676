#pragma once

#include <QPropertyAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

// The short confirmation at the bottom of a window: a green check mark and
// the text, in green, on a capsule of the current-line colour. It fades in
// when shown and fades out when withdrawn; it takes no clicks.
class ConfirmationNote : public QWidget
{
    Q_OBJECT

public:
    // One fade, in or out.
    static constexpr int fadeMilliseconds = 200;

    explicit ConfirmationNote(QWidget *parent = nullptr);

    // Shows the text (fading in unless already shown).
    void present(const QString &text);
    // Fades out; hidden at the end.
    void withdraw();
    QString text() const { return m_text; }
    // How much of the note shows now, 0 to 1.
    qreal opacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QGraphicsOpacityEffect *m_opacity;
    QPropertyAnimation m_fade;
};
