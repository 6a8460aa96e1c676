#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The logic of the quick-add window: the address its text stands for.
class QuickAdd
{
public:
    QuickAdd() = delete;

    // The first web address in the text; else, when the trimmed text holds
    // a dot and no space, that text as an https address (normalised);
    // else none.
    static std::optional<QUrl> resolvedURL(const QString &text);
};
