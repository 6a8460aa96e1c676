#pragma once

#include <QString>
#include <QStringList>

// The links written in free text, in the order of the text: every
// "scheme://…" (any scheme) and every "www.…", which gets "http://" in
// front. A link ends at white space, a control character, "<", ">", '"',
// "`" or a typographic quote; punctuation at its end (".,;:!?'") and closing
// brackets without their opening one inside the link are not part of it.
// Runs in time linear in the length of the text.
QStringList findLinks(const QString &text);
