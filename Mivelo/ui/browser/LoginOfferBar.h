#pragma once

#include "browser/LoginCapture.h"
#include "ui/theme/TintedPlate.h"

#include <QList>

class DraculaButton;
class QToolButton;

// The floating bar over a page whose site has saved logins: "Accedi come"
// and one button per saved user name (the first three), and a close button.
// It changes nothing by itself: a login button emits fillRequested, the
// close button closeRequested.
class LoginOfferBar : public TintedPlate
{
    Q_OBJECT

public:
    static constexpr int maxLogins = 3;

    explicit LoginOfferBar(const LoginCapture::LoginOffer &offer, QWidget *parent = nullptr);

    const LoginCapture::LoginOffer &offer() const { return m_offer; }
    const QList<DraculaButton *> &loginButtons() const { return m_buttons; }
    QToolButton *closeButton() const { return m_close; }

signals:
    void fillRequested(const SavedLogins::Login &login);
    void closeRequested();

private:
    LoginCapture::LoginOffer m_offer;
    QList<DraculaButton *> m_buttons;
    QToolButton *m_close = nullptr;
};
