#pragma once

#include "browser/HTMLBeautifier.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BrowserModel;
class QWebEngineProfile;

// One text the page-source window shows: the text and the colours laid over
// it. Never changed once made; a new presentation is a new box, so a view
// tells a new text by the box's identity.
struct TextBox
{
    struct Run
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QColor colour;
    };
    QString text;
    QList<Run> runs; // in order; a later run over the same characters wins
};
using TextBoxPointer = std::shared_ptr<const TextBox>;

// The document of one page-source window: the page it was made for, whether
// it shows the live document (current) or the source the site sent, the
// loaded HTML and the text shown, plain (the HTML unchanged) or enhanced
// (re-indented by HTMLBeautifier and coloured). Both presentations are made
// when first needed and kept; the enhanced one is made on a worker thread.
// A reload or a change of mode drops whatever a running step would still
// deliver.
//
// Documents live in a registry keyed by their identifier, from the moment
// the browser opens a window for one until that window closes.
//
//   auto *source = new PageSource(browserModel, false); // starts loading
//   PageSource::registerSource(source);
//   ... window for source->id() ...
//   source->setMode(PageSource::Mode::enhanced);
//
// Main thread only.
class PageSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)

public:
    enum class Mode { source, enhanced };
    Q_ENUM(Mode)

    // Where the HTML comes from: true asks for the live document.
    using Loader = std::function<QCoro::Task<std::optional<QString>>(bool current)>;
    // Turns the HTML into the enhanced text; runs on a worker thread.
    using Formatter = std::function<TextBoxPointer(const QString &html)>;

    // A document for the page of a browser window; starts loading.
    PageSource(BrowserModel *browser, bool current, QObject *parent = nullptr);
    // A document for the page at an address as the site sends it, with the
    // cookies of the web profile; starts loading.
    PageSource(const QUrl &address, const QString &title, QWebEngineProfile *profile, QObject *parent = nullptr);
    // A document over any loader (tests); starts loading.
    PageSource(QString title, std::optional<QUrl> pageURL, bool current, Loader loader, QObject *parent = nullptr);
    ~PageSource() override;

    QUuid id() const { return m_id; }
    QString title() const { return m_title; }
    std::optional<QUrl> pageURL() const { return m_pageURL; }
    bool current() const { return m_current; }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    std::optional<QString> html() const { return m_html; }
    TextBoxPointer content() const { return m_content; }
    bool isWorking() const { return m_isWorking; }
    bool failed() const { return m_failed; }

    // Loads the HTML again, dropping both presentations.
    void load();

    // The enhanced text of the HTML: pretty-printed and coloured.
    static TextBoxPointer enhancedText(const QString &html);
    // The pretty-printed text with its spans coloured; spans that reach
    // past the end of the text are left out.
    static TextBoxPointer highlighted(const QString &text, const QList<HTMLBeautifier::Span> &spans);
    // The colours of the code view.
    static QColor codeForeground(); // #F8F8F2
    static QColor tokenColour(HTMLBeautifier::Token token);
    static constexpr double lineHeightMultiple = 1.15;

    // Another enhanced-text maker (tests).
    void setFormatter(Formatter formatter) { m_formatter = std::move(formatter); }
    // How many enhanced texts this document made so far (tests).
    int formattings() const { return m_formattings; }

    // The documents of open windows, by identifier. The registry owns them.
    static void registerSource(PageSource *source);
    static PageSource *lookup(const QUuid &id);
    // Removes and frees the document (later, from the event loop).
    static void unregister(const QUuid &id);

signals:
    void modeChanged();
    void htmlChanged();
    void contentChanged();
    void isWorkingChanged();
    void failedChanged();

private:
    void updateContent();
    void setHtml(std::optional<QString> html);
    void setContent(TextBoxPointer content);
    void setWorking(bool working);
    void setFailed(bool failed);

    QUuid m_id = QUuid::createUuid();
    QString m_title;
    std::optional<QUrl> m_pageURL;
    bool m_current = false;
    Loader m_loader;
    Formatter m_formatter = &PageSource::enhancedText;

    Mode m_mode = Mode::source;
    std::optional<QString> m_html;
    TextBoxPointer m_content;
    bool m_isWorking = false;
    bool m_failed = false;
    TextBoxPointer m_plain;
    TextBoxPointer m_enhanced;
    // Each load and each update of the content starts a new step; a step
    // that finds a later one started drops its result.
    quint64 m_step = 0;
    int m_formattings = 0;
};
