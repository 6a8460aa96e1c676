#include "ui/browser/LoginOfferBar.h"

#include "ui/browser/SheetParts.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

LoginOfferBar::LoginOfferBar(const LoginCapture::LoginOffer &offer, QWidget *parent)
    // The glass over a solid plate, so that the page below does not show
    // through; 10 points of room above the capsule.
    : TintedPlate({.fill = DraculaTheme::panel(), .capsule = true, .glass = true, .inset = QMargins(0, 10, 0, 0)}, parent)
    , m_offer(offer)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    // 10 points of room above the capsule, the row inset 14 and 8 inside it.
    row->setContentsMargins(14, 18, 14, 8);
    row->setSpacing(10);
    row->addWidget(SheetParts::symbol(QStringLiteral("key.fill"), DraculaTheme::green(), 16, this));
    row->addWidget(SheetParts::label(tr("Accedi come"), this, DraculaTheme::secondaryText(), 0.95));
    for (const SavedLogins::Login &login : offer.logins.mid(0, maxLogins)) {
        auto *button = new DraculaButton(login.username, DraculaButtonStyle::Kind::prominent, this);
        button->setControlSize(DraculaButtonStyle::ControlSize::small);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, login] { emit fillRequested(login); });
        m_buttons.append(button);
        row->addWidget(button);
    }
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(IconMap::icon(QStringLiteral("xmark"), DraculaTheme::secondaryText(), 14));
    m_close->setToolTip(tr("Chiudi"));
    m_close->setAccessibleName(tr("Chiudi"));
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QToolButton::clicked, this, &LoginOfferBar::closeRequested);
    row->addWidget(m_close);
    adjustSize();
}
