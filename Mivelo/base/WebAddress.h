#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// Whether an address is a valid http or https address with a host (any case
// of the scheme).
bool isWebAddress(const QUrl &url);
// Whether the address's scheme is http or https, in any case (nothing else
// of it is looked at).
bool hasWebScheme(const QUrl &url);
// The text with its %-escapes decoded as UTF-8 (a sequence that is not UTF-8
// becomes U+FFFD); a text without "%" is returned as it is.
QString percentDecoded(QStringView text);

// A web address kept exactly as it was written: by the user, in a page, by a
// tool. QUrl normalises what it parses (host and scheme go lower case, an
// escape of a plain letter such as "%41" becomes the letter), so two
// addresses that a site may tell apart would become one. The text is what is
// stored and compared; the parsed form serves checks and requests.
class WebAddress
{
public:
    WebAddress() = default;
    explicit WebAddress(QString text) : m_text(std::move(text)) {}
    // The address a QUrl holds, in its fully encoded form.
    static WebAddress fromUrl(const QUrl &url);

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The parsed address, normalised by the parser.
    QUrl toUrl() const { return QUrl(m_text); }
    operator QUrl() const { return toUrl(); }

    // The pieces of the text as written (the split of RFC 3986, appendix B,
    // with a scheme only when it is a well-formed one).
    struct Pieces
    {
        QStringView scheme;                 // empty when there is none
        std::optional<QStringView> authority;
        QStringView path;
        std::optional<QStringView> query;   // after "?", before "#"
        std::optional<QStringView> fragment;
    };
    static Pieces split(QStringView text);
    Pieces pieces() const { return split(m_text); }

    // The scheme as written, empty when there is none.
    QStringView scheme() const { return pieces().scheme; }
    // Whether the scheme is http or https, in any case.
    bool isWeb() const;
    // The host as written (escapes and letter case kept), empty without one.
    QString host() const;
    // The query as written (escapes kept), nothing without a "?".
    std::optional<QStringView> query() const { return pieces().query; }
    // The host with its escapes decoded, in lower case; empty without one.
    QString decodedHost() const;
    // The path with its escapes decoded.
    QString decodedPath() const;
    // The same two at once, as views into the text where it holds them
    // plainly (ASCII without escapes, the host already in lower case), else
    // into the storage given.
    struct DecodedParts
    {
        QStringView host;
        QStringView path;
    };
    DecodedParts decodedParts(QString &hostStorage, QString &pathStorage) const;

    // Whether the text parses as an address or a relative reference on its
    // own (QUrl's strict rules; a plain address is judged without parsing).
    static bool parses(const QString &text);
    // Whether the text is an address or a reference in the plainest form:
    // ASCII characters allowed as they are, valid escapes, a plain host.
    // Such a text parses, and every parser reads it alike.
    static bool isPlain(QStringView text);
    // The reference resolved against the base as RFC 3986 says, every piece
    // kept as written; the reference must parse.
    static WebAddress resolved(const WebAddress &base, const QString &reference);

    friend bool operator==(const WebAddress &, const WebAddress &) = default;

private:
    QString m_text;
};

Q_DECLARE_TYPEINFO(WebAddress, Q_RELOCATABLE_TYPE);

inline size_t qHash(const WebAddress &address, size_t seed = 0)
{
    return qHash(address.text(), seed);
}
