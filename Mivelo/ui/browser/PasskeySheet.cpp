#include "ui/browser/PasskeySheet.h"

#include "base/WebAddress.h"
#include "ui/browser/SheetParts.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The box of the workaround: a rounded plate of the current-line colour.
class Box : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 12, 12);
        QColor fill = DraculaTheme::currentLine();
        fill.setAlphaF(0.45);
        painter.fillPath(plate, fill);
    }
};

// A numbered step: the number in a green disc, then the text.
QWidget *step(int number, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *disc = new QLabel(QString::number(number), row);
    disc->setAlignment(Qt::AlignCenter);
    disc->setFixedSize(18, 18);
    QFont bold = disc->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 0.8);
    disc->setFont(bold);
    disc->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; }")
                            .arg(DraculaTheme::green().name(), DraculaTheme::background().name()));
    line->addWidget(disc, 0, Qt::AlignTop);
    line->addWidget(SheetParts::label(text, row, DraculaTheme::foreground(), 0.95, QFont::Normal, true), 1);
    return row;
}

} // namespace

PasskeySheet::PasskeySheet(const QUrl &page, const QString &host, QWidget *parent, Opener open)
    : QDialog(parent), m_page(page), m_host(host), m_opener(std::move(open))
{
    if (!m_opener)
        m_opener = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setPalette(DraculaTheme::palette());
    setWindowTitle(tr("Passkey"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(SheetParts::symbol(QStringLiteral("person.badge.key"), DraculaTheme::orange(), 30, this), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(SheetParts::title(tr("Le passkey non funzionano nel browser di Mivelo"), this));
    texts->addWidget(SheetParts::label(tr("%1 ha chiesto una passkey. Il browser di Mivelo non può usare le passkey: "
                                          "accedi con la password o con un altro metodo offerto dal sito.")
                                           .arg(host),
                                       this, DraculaTheme::secondaryText(), 1.0, QFont::Normal, true));
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *box = new Box(this);
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(14, 14, 14, 14);
    inside->setSpacing(10);
    inside->addWidget(SheetParts::label(tr("Se vuoi comunque usare la passkey"), box, DraculaTheme::foreground(), 1.0,
                                        QFont::DemiBold));
    inside->addWidget(SheetParts::label(tr("Il browser predefinito del sistema può usarla. Mivelo apre lì questa "
                                           "pagina e non legge nulla di quel browser."),
                                        box, DraculaTheme::secondaryText(), 0.95, QFont::Normal, true));
    inside->addWidget(step(1, tr("Scegli «Apri nel browser predefinito»."), box));
    inside->addWidget(step(2, tr("Accedi a %1 con la passkey e continua in quel browser.").arg(host), box));
    column->addWidget(box);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_close = new DraculaButton(tr("Chiudi"), DraculaButtonStyle::Kind::secondary, this);
    m_close->setAutoDefault(false);
    m_open = new DraculaButton(tr("Apri nel browser predefinito"), DraculaButtonStyle::Kind::prominent, this);
    m_open->setAutoDefault(false);
    m_open->setEnabled(isWebAddress(page));
    buttons->addWidget(m_close);
    buttons->addWidget(m_open);
    column->addLayout(buttons);

    setFixedWidth(540);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, &PasskeySheet::openInSystemBrowser);
}

void PasskeySheet::openInSystemBrowser()
{
    if (!m_open->isEnabled())
        return;
    m_opener(m_page);
    accept();
}

void PasskeySheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
}
