#pragma once

#include <QAbstractButton>

// The sidebar's invitation to support the maker: a coffee cup, "Offrimi un
// caffè" and "Mivelo è gratuita e anonima" on a rounded plate with an orange
// outline that brightens under the pointer.
class SupportButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SupportButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString subtitle() const;
    QFont titleFont() const;
    QFont captionFont() const;
};
