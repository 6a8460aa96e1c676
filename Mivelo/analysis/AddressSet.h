#pragma once

#include <QQueue>
#include <QSet>
#include <QString>
#include <QUrl>

// A set of the addresses one page named in some role (the pictures its
// engine requested, the files of its text tracks), so that its reports of
// media at those addresses can be dropped. Two addresses that differ only
// in their fragment are one: a fragment never leaves the page, so a request
// and the script's report of one file differ at most there. Keeps the
// newest maxKept addresses (a page that names thousands stays bounded).
// Main thread.
//
//   AddressSet tracks;
//   tracks.add(QUrl("https://cdn.example/captions/it"));
//   tracks.contains(QUrl("https://cdn.example/captions/it#x")); // true
class AddressSet
{
public:
    static constexpr qsizetype maxKept = 2000;

    void add(const QUrl &url);
    // Whether the address (its fragment aside) is in the set.
    bool contains(const QUrl &url) const;
    qsizetype size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    void clear();

private:
    static QString key(const QUrl &url);

    QSet<QString> m_keys;
    QQueue<QString> m_order; // oldest first
};
