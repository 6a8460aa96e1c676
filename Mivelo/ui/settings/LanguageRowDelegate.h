#pragma once

#include <QStyledItemDelegate>

// Draws a language row: optionally its position ("1."), its name, and on
// the right its code in a small monospaced face.
class LanguageRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int codeRole = Qt::UserRole + 1;

    LanguageRowDelegate(bool numbered, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_numbered;
};
