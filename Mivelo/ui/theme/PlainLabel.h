#pragma once

#include <QLabel>
#include <QString>

// A label that shows its text as it is, never as markup: for text from
// outside (titles, hosts, addresses, errors) and anything that may hold "<".
class PlainLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);

    // One that wraps its text at its width.
    static PlainLabel *wrapping(const QString &text, QWidget *parent = nullptr);
};
