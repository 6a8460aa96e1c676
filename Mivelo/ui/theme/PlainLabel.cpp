/*
 * Fixes the format to plain before the first text arrives, so markup shows as typed characters.
 */
#include "ui/theme/PlainLabel.h"

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

PlainLabel *PlainLabel::wrapping(const QString &text, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
