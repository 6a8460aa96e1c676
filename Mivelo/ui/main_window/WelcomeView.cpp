/*
 * Builds a centred column from top to bottom: a large symbol, a block of hint rows and a row of
 * two buttons. Everything happens once, in the constructor, so fonts, colours and pixmaps are
 * those in force at that moment. A click on a button runs the matching callback given to the
 * constructor. The list of icon and text pairs drives the hint rows, so a new hint needs only a
 * new entry there.
 */
#include "ui/main_window/WelcomeView.h"

#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WelcomeView::WelcomeView(std::function<void()> newDownload, std::function<void()> analyzeFile, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);

    auto *symbol = new QLabel(this);
    // 44 is the logical size; the device pixel ratio is passed along so that the symbol stays
    // sharp on a scaled screen.
    symbol->setPixmap(IconMap::pixmap(QStringLiteral("arrow.down.circle.dotted"), DraculaTheme::tertiaryText(), 44,
                                      devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    outer->addWidget(symbol);
    outer->addSpacing(22);

    auto *hints = new QVBoxLayout;
    hints->setSpacing(10);
    const QList<std::pair<QString, QString>> lines = {
        {QStringLiteral("doc.on.clipboard"), tr("Incolla un link con Ctrl+V")},
        {QStringLiteral("magnifyingglass"), tr("Analizza una pagina con Ctrl+N")},
        {QStringLiteral("film"), tr("oppure trascina qui un file per analizzarne le specifiche")},
    };
    QFont title3 = font();
    // Relative to the widget's own font, so the hints follow the desktop's setting: 10 points
    // become 12.
    title3.setPointSizeF(title3.pointSizeF() * 1.2);
    for (const auto &[icon, text] : lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *iconLabel = new QLabel(this);
        iconLabel->setPixmap(IconMap::pixmap(icon, DraculaTheme::green(), 18, devicePixelRatioF()));
        // Wider than the 18-pixel symbol and the same in each row, so the texts start at one left
        // edge whatever the symbol's shape.
        iconLabel->setFixedWidth(22);
        iconLabel->setAlignment(Qt::AlignCenter);
        auto *textLabel = new QLabel(text, this);
        textLabel->setFont(title3);
        QPalette secondary = textLabel->palette();
        secondary.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
        textLabel->setPalette(secondary);
        row->addWidget(iconLabel);
        row->addWidget(textLabel);
        row->addStretch(1);
        hints->addLayout(row);
    }
    auto *hintsRow = new QHBoxLayout;
    // Stretches on both sides centre the block as a whole, while the rows inside it stay aligned
    // to the left.
    hintsRow->addStretch(1);
    hintsRow->addLayout(hints);
    hintsRow->addStretch(1);
    outer->addLayout(hintsRow);
    outer->addSpacing(22);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_download = new DraculaButton(tr("Scarica Video"), DraculaButtonStyle::Kind::prominent, this);
    m_download->setSymbol(QStringLiteral("arrow.down.circle"));
    m_download->setControlSize(DraculaButtonStyle::ControlSize::large);
    m_download->setMinimumLabelWidth(130);
    m_download->setToolTip(tr("Scarica un video da un link (Ctrl+N)"));
    // Reachable with Tab, but a click doesn't move the keyboard focus here from where it was.
    m_download->setFocusPolicy(Qt::TabFocus);
    m_analyze = new DraculaButton(tr("Analizza Video"), DraculaButtonStyle::Kind::secondary, this);
    m_analyze->setSymbol(QStringLiteral("info.circle"));
    m_analyze->setControlSize(DraculaButtonStyle::ControlSize::large);
    m_analyze->setMinimumLabelWidth(130);
    m_analyze->setToolTip(tr("Mostra le specifiche di un file video sul computer"));
    m_analyze->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(m_download);
    buttons->addWidget(m_analyze);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    outer->addStretch(1);

    // The lambda keeps its own copy of the callback, as the parameter is gone when the click
    // comes. An empty std::function throws when called, hence the test.
    connect(m_download, &QPushButton::clicked, this, [newDownload] {
        if (newDownload)
            newDownload();
    });
    connect(m_analyze, &QPushButton::clicked, this, [analyzeFile] {
        if (analyzeFile)
            analyzeFile();
    });
}
